# The application: start-up and shut-down, the conductor and the frame base, the private-message
# channel, and the windows and dialogs the start-up builds.
target_sources(ondix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppLifetime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ElevatedSelfStart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstanceChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotAvailableNotice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OndixAppCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OndixAppShutdown.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OndixAppStartup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OndixConductor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OndixDashboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OndixDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OndixFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OndixJoin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OndixLogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OndixTaskBarIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OndixUpdateInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OndixVersionInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StepTrace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateDecision.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdaterProcess.cpp
)
# The dashboard, tray icon, dialogs, images and the update decision.
target_sources(ondix_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DialogParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReleaseNotesView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResourceImages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebAddresses.cpp
)

// The main window in normal mode: the conductor that receives the thread events, shown at start-up
// unless the settings say otherwise, only hidden when closed. It answers the private messages of a
// second start (11025 show the dashboard, 11026 settings copied, 11027 with 1 ask to quit).
#pragma once

#include <cstdint>

#include "shell/OndixConductor.h"

constexpr std::uint32_t DASHBOARD_MSG_SHOW = 11025;
constexpr std::uint32_t DASHBOARD_MSG_SETTINGS_COPIED = 11026;
constexpr std::uint32_t DASHBOARD_MSG_QUIT = 11027;

class OndixDashboard : public OndixConductor {
public:
    OndixDashboard(const wxString& title, const wxPoint& pos, const wxSize& size);

    // Shows the sign-in or the sign-out button for the current session.
    void RefreshAccountArea();

    void FocusDefaultControl() override;
    std::intptr_t HandleWindowMessage(std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam) override;
};

# Third-party libraries, all from Debian packages. Those without CMake files come through pkg-config.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# The toolkit without its web view: the program links only these. The web view (WebKit, with its
# GStreamer and GL stack) is linked by the release-notes module alone, loaded when first needed.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base adv net)
add_library(ondix_wx INTERFACE)
target_include_directories(ondix_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(ondix_wx INTERFACE ${wxWidgets_DEFINITIONS} $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
target_compile_options(ondix_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(ondix_wx INTERFACE ${wxWidgets_LIBRARIES})

find_package(wxWidgets 3.2 REQUIRED COMPONENTS webview core base)
add_library(ondix_wx_webview INTERFACE)
target_link_libraries(ondix_wx_webview INTERFACE ondix_wx ${wxWidgets_LIBRARIES})

find_package(cpprestsdk REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs videoio)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(ESPEAKNG REQUIRED IMPORTED_TARGET espeak-ng)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0 gio-2.0)
pkg_check_modules(GOBJECT REQUIRED IMPORTED_TARGET gobject-2.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 x11-xcb xcb xext xtst xi xfixes xcomposite xdamage xrandr xrender)

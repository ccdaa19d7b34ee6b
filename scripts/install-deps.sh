#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# This is the one list of packages; it installs only what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config gettext
  # libraries
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libgtk-3-dev libfontconfig-dev
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-kor tesseract-ocr-spa tesseract-ocr-vie
  libcpprest-dev libssl-dev portaudio19-dev libopencv-dev
  libespeak-ng-dev espeak-ng-data espeak-ng libsoxr-dev libicu-dev
  libatspi2.0-dev at-spi2-core
  libx11-dev libx11-xcb-dev libxext-dev libxtst-dev libxi-dev libxfixes-dev libxcomposite-dev libxdamage-dev libxrandr-dev libxrender-dev
  # desktop for running and testing
  xvfb xauth x11-utils xdotool imagemagick dbus dbus-x11 fonts-dejavu-core fonts-nanum trayer evilwm xcompmgr
  # the heaviest weights of the Korean faces (ExtraBold), for the heavy settings text
  fonts-nanum-extra
  # real application windows for recognition fixtures and benchmarks (terminal, GTK editor, dialog and web view)
  xterm python3-gi gir1.2-gtk-3.0 gir1.2-webkit2-4.0
  # applications the screen reader is tested and measured on (GTK, Qt 5 and 6, browsers, an office suite, two terminals)
  mousepad featherpad python3-pyqt5 python3-pyqt6 firefox-esr chromium libreoffice-writer libreoffice-calc libreoffice-gtk3 xfce4-terminal gnome-terminal qterminal
  # GTK 4 programs read by the screen reader (a python test window, a text editor and a terminal)
  gir1.2-gtk-4.0 gnome-text-editor gnome-console
  # gjs runs a GTK 4 test program of ours whose class, registered by gjs, GTK gives as a name
  gjs
  # programs the screen reader is tested on for trees, check lists, forms and toggles (GTK 3 and 4, an office suite)
  thunar zenity gnome-system-monitor libreoffice-impress gnome-font-viewer
  # what a GNOME or Xfce desktop brings beside its programs (virtual file systems with their side pane
  # entries, the file indexer): the tests that drive other programs pass with them as without them
  gvfs-daemons gvfs-backends tracker
  # opening links and files with the default handler, elevated self-starts
  xdg-utils pkexec
  # tests and benchmarks (python3 runs the service stand-in, openssl makes its test certificates;
  # valgrind watches the helper's speech, whose synthesiser AddressSanitizer cannot see into;
  # time reports a program's peak memory)
  libgtest-dev libgmock-dev libbenchmark-dev python3 openssl valgrind time
  # gdbus: a test has the accessibility registry list an application that is gone
  libglib2.0-bin
  # access control lists on folders and files, set by the tests of what the root helper trusts
  acl
  # a heap profile of the running program, attached to it during the reading soak (heaptrack -p)
  heaptrack
  # the threads of a reader that read nothing in a test, printed with the failure
  gdb
  # fuzz targets: clang with libFuzzer, expat to check the speech documents
  clang libclang-rt-14-dev libexpat1-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"

#!/usr/bin/env bash
# Installs every build and test dependency from Debian 12 packages.
# Idempotent: packages already present are skipped, and `apt-get update`
# runs at most once, only when something has to be installed.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config
  ca-certificates openssl
  libboost1.81-dev
  libpcre2-dev libicu-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev
  libssl-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  portaudio19-dev libasound2-dev libasound2-plugins
  pulseaudio pulseaudio-utils
  espeak-ng
  python3-onnx libwebrtc-audio-processing-dev
  # The UI runtime, its plug-ins, the desktop host and the module: Qt 6 with
  # Quick, QML compiled at build time, QCoro, and what the screens need at
  # run time; SQLite for the object database, XTest for key presses.
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-qpa-plugins
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qttest
  qcoro-qt6-dev qt6-websockets-dev qt6-httpserver-dev fonts-dejavu-core
  libsqlite3-dev libx11-dev libxtst-dev
  # The host's device changes (udev) and its tests on a virtual X display in
  # a private D-Bus session, drawn by Qt Quick's default renderer through
  # Mesa's software rasteriser there.
  libudev-dev libxcb1-dev xvfb xauth dbus dbus-daemon libgl1-mesa-dri
  # The dictation microphones' reports from hidraw (hidapi's hidraw form).
  libhidapi-dev
  # The accessibility bus of that session (its launcher and registry), on
  # which the desktop tests read the main window's fields back.
  at-spi2-core
  # Text automation of other programs over that bus (libatspi), and the real
  # fields its tests type into: a GTK 3 entry and text view, and Chromium's
  # textarea and contenteditable, on a plain window manager.
  libatspi2.0-dev libgtk-3-dev chromium openbox
  # NetworkManager's stand-in on a private system bus, whose state the
  # desktop run turns off and on under the program's network watch.
  python3-dbusmock
  # Two monitors for the overlay's placement tests: Xvfb keeps one RandR
  # monitor, so an Xorg server with the dummy driver, arranged by xrandr.
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # The desktop's default browser (the x-scheme-handler/https handler).
  xdg-utils
  # The app's local store: FlatBuffers records, its key in the Secret Service
  # (libsecret; gnome-keyring for the keyring test).
  libflatbuffers-dev flatbuffers-compiler libsecret-1-dev gnome-keyring
  # The main window's screens: Quick Controls and Layouts, the SVG pictures
  # of the assets, the Material Icons glyphs, and the blur behind the EHR
  # tour's start dialog.
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates libqt6svg6
  qml6-module-qt5compat-graphicaleffects
  fonts-material-design-icons-iconfont
  # System-wide hotkeys on X: key grabs on an XCB connection of their own,
  # detectable auto-repeat (XKB) and raw key releases (XInput 2).
  libxcb-xkb-dev libxcb-xinput-dev
  # The user's idle time for unattended relaunches: the X screensaver
  # extension.
  libxcb-screensaver0-dev
  # The scratchpad's way back into a remote-session note: the window's text
  # found on screen by Tesseract (English trained data by default).
  libtesseract-dev tesseract-ocr-eng
  # The overlay's text face.
  fonts-lato
  # The updater: its packages (tar.gz) and its downloads.
  libarchive-dev
  libcurl4-openssl-dev
  # The engine bundle's medical word list (dictionaries/medical_terms.txt and
  # the drug names drawn from it).
  hunspell-en-med
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The voice-activity model is derived from the published weights, once.
if [ ! -s "$(dirname "$0")/../corvane/models/silero_vad.onnx" ]; then
  /usr/bin/python3 "$(dirname "$0")/make-vad-model.py"
fi

# Every dependency comes from a Debian 12 package (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(OpenSSL REQUIRED)
# The tests' recorded outputs are stored compressed.
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
pkg_check_modules(PCRE2_32 REQUIRED IMPORTED_TARGET libpcre2-32)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)

# The UI runtime, its plug-ins, the desktop host and the user-interface
# module are Qt 6 programs: Quick for the screens (QML compiled by
# qt_add_qml_module), Widgets for the tray icon's menu, DBus for the
# session's lock state, Network for the single-instance socket and the
# connectivity plug-in, Concurrent for the local store's work off the
# GUI thread, WebSockets for the module's link to the engine, and QCoro for
# coroutines on the Qt event loop; QuickControls2 to give every window the
# app's control style.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Qml Quick QuickControls2 Network DBus Test QuickTest Concurrent WebSockets HttpServer)
find_package(QCoro6 REQUIRED COMPONENTS Core)
# The object database plug-in.
find_package(SQLite3 REQUIRED)
# Key presses through XTest.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET x11 xtst)
# The host's device-change source.
pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)
# The host's integration test finds, closes and inspects its windows on X.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
# Other programs' fields, through the accessibility bus; the selection
# worker's reads over a bus connection of its own (GDBus).
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# System-wide hotkeys: key grabs, detectable auto-repeat and raw releases.
pkg_check_modules(XCB_HOTKEYS REQUIRED IMPORTED_TARGET xcb xcb-xkb xcb-xinput)
# The user's idle time, from the X server's screensaver extension.
pkg_check_modules(XCB_SCREENSAVER REQUIRED IMPORTED_TARGET xcb xcb-screensaver)
# The app's local store: entity records as FlatBuffers tables (the
# header-only builder and verifier; flatc makes the tests' reference reader),
# the key of its sealed values in the Secret Service through libsecret.
find_package(FlatBuffers REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

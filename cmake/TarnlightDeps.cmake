# Third-party libraries, found once for every layer.
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(simdjson 3 REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(SQLite3 REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-shape xcb-xfixes xcb-xinput xcb-ewmh xcb-screensaver xcb-record
  xcb-randr)
pkg_check_modules(ICAL REQUIRED IMPORTED_TARGET libical)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
# HEIC and HEIF pictures of the photo wall.
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg Network DBus Multimedia Test)
# Qt's test library puts the test's build and source folders on every compile line. Nothing here reads
# them (no QFINDTESTDATA, no QTEST_MAIN), and a path on the compile line keeps the compiler cache from
# hitting in a clone in another folder.
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
find_package(Threads REQUIRED)

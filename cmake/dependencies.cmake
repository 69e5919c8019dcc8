find_package(PkgConfig REQUIRED)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
# Plots of curves (SVG and PNG) in the tool.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
# The tool's JSON output.
find_package(nlohmann_json 3 REQUIRED)
# The workbench's HTTP server (quaspect serve).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(Threads REQUIRED)
if(QUASPECT_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(QUASPECT_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()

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
# The tests need GoogleTest and the benchmarks Google Benchmark. The demo's set-up installs
# neither: without them the tool and its modules still build, and those parts are left out.
if(QUASPECT_BUILD_TESTS)
    find_package(GTest)
    if(GTest_FOUND)
        include(GoogleTest)
    else()
        message(STATUS "GoogleTest not found: the tests are left out (scripts/setup.sh installs it)")
    endif()
endif()
if(QUASPECT_BUILD_BENCH)
    find_package(benchmark QUIET)
    if(NOT benchmark_FOUND)
        message(STATUS "Google Benchmark not found: the benchmarks are left out "
                       "(scripts/setup.sh installs it)")
    endif()
endif()

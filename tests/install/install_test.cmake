# Installs the build into a fresh prefix, registers the installed modules with the installed
# tool, then builds an outside program against the installation twice (CMake package and
# pkg-config) and runs each on the sample image. Run with -DBUILD_DIR -DSOURCE_DIR -DWORK_DIR
# -DCXX (the compiler) -DGENERATOR.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(home ${WORK_DIR}/home)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(installed bin/quaspect lib/libquaspect_platform.so
        lib/quaspect/CorvantixQUASPECT_image_support.so lib/cmake/Quaspect/QuaspectConfig.cmake
        lib/pkgconfig/quaspect.pc share/man/man1/quaspect.1
        share/quaspect/resources/framework/monitor.txt
        include/quaspect/component/image_support_interfaces.h)
    if(NOT EXISTS ${prefix}/${installed})
        message(FATAL_ERROR "not installed: ${installed}")
    endif()
endforeach()

# The installed tool registers the installed modules and resources, nothing of the build.
run(${prefix}/bin/quaspect --home ${home} register)
file(READ ${home}/registry registry)
if(registry MATCHES "${BUILD_DIR}" OR NOT registry MATCHES "${prefix}/lib/quaspect/")
    message(FATAL_ERROR "the registry does not name the installed modules:\n${registry}")
endif()
run(${prefix}/bin/quaspect --home ${home} sample ${WORK_DIR}/sample.lch)

set(ENV{QUASPECT_HOME} ${home})
# Through find_package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/cmake-build
    -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer ${WORK_DIR}/sample.lch)
message(STATUS "find_package consumer: ${output}")
set(cmake_answer "${output}")

# Through pkg-config.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs quaspect)
string(STRIP "${output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(pkg-config --variable=libdir quaspect)
string(STRIP "${output}" libdir)
run(${CXX} -std=c++20 ${SOURCE_DIR}/tests/install/consumer/consumer.cpp ${flags}
    -Wl,-rpath,${libdir} -o ${WORK_DIR}/pkg-consumer)
run(${WORK_DIR}/pkg-consumer ${WORK_DIR}/sample.lch)
message(STATUS "pkg-config consumer: ${output}")
if(NOT output STREQUAL cmake_answer OR NOT output MATCHES "^[1-9][0-9]* [1-9][0-9]* [1-9][0-9]*")
    message(FATAL_ERROR "the two builds answered differently: ${cmake_answer} / ${output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})

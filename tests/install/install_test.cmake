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
        share/quaspect/resources/workbench/index.html
        include/quaspect/component/image_support_interfaces.h)
    if(NOT EXISTS ${prefix}/${installed})
        message(FATAL_ERROR "not installed: ${installed}")
    endif()
endforeach()

# The installed tool registers the installed modules and resources, nothing of the build.
run(${prefix}/bin/quaspect --home ${home} register)
file(READ ${home}/registry registry)
string(FIND "${registry}" "${BUILD_DIR}/component/" build_module)
string(FIND "${registry}" "${SOURCE_DIR}/resources" build_resources)
string(FIND "${registry}" "${prefix}/lib/quaspect/CorvantixQUASPECT_image_support.so" installed)
if(NOT build_module EQUAL -1 OR NOT build_resources EQUAL -1 OR installed EQUAL -1)
    message(FATAL_ERROR "the registry does not name the installed modules:\n${registry}")
endif()
run(${prefix}/bin/quaspect --home ${home} sample ${WORK_DIR}/sample.lch)

set(ENV{QUASPECT_HOME} ${home})
# Through find_package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/cmake-build
    -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer ${WORK_DIR}/sample.lch)
# A host process keeps the library's banner on its standard output; the answer is the last line.
function(answer_of text out)
    if(NOT text MATCHES "Tintara ToolBox" OR NOT text MATCHES "([1-9][0-9]* [1-9][0-9]* [1-9][0-9]*)\n$")
        message(FATAL_ERROR "unexpected output of the outside program:\n${text}")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
answer_of("${output}" cmake_answer)
message(STATUS "find_package consumer: ${cmake_answer}")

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
answer_of("${output}" pkg_answer)
message(STATUS "pkg-config consumer: ${pkg_answer}")
if(NOT pkg_answer STREQUAL cmake_answer)
    message(FATAL_ERROR "the two builds answered differently: ${cmake_answer} / ${pkg_answer}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})

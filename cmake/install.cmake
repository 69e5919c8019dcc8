# What `cmake --install` puts under the prefix:
#   bin/quaspect                          the tool
#   lib/libquaspect_platform.so           the component-object runtime applications link
#   lib/quaspect/*.so                     the component and service modules (loaded by dlopen)
#   share/quaspect/resources/             the library's CommonDir (templates and data tables)
#   share/quaspect/resources/workbench/   the workbench's page
#   include/quaspect/{platform,marshalling,component}/  interfaces, records, the runtime
#   lib/cmake/Quaspect/                   find_package(Quaspect): the target Quaspect::runtime
#   lib/pkgconfig/quaspect.pc             the same for pkg-config
#   share/man/man1/quaspect.1             the tool's manual page
# `quaspect register` run from the installed tool registers the installed modules.

include(CMakePackageConfigHelpers)

install(TARGETS quaspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quaspect_platform EXPORT QuaspectTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quaspect)
install(TARGETS ${QUASPECT_MODULE_TARGETS} LIBRARY DESTINATION ${QUASPECT_INSTALL_MODULEDIR})
install(DIRECTORY ${QUASPECT_RESOURCE_DIR}/ DESTINATION ${QUASPECT_INSTALL_RESOURCEDIR}
        PATTERN "*.py" EXCLUDE)
install(DIRECTORY ${QUASPECT_WORKBENCH_PAGE_DIR}/
        DESTINATION ${QUASPECT_INSTALL_RESOURCEDIR}/workbench)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quaspect/platform FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_SOURCE_DIR}/marshalling/interface_definitions.h
              ${PROJECT_SOURCE_DIR}/marshalling/shared_definitions.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quaspect/marshalling)
install(FILES ${PROJECT_SOURCE_DIR}/component/image_support_interfaces.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quaspect/component)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quaspect)
install(EXPORT QuaspectTargets NAMESPACE Quaspect:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/package/QuaspectConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/QuaspectConfig.cmake
                              INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuaspectConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuaspectConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/QuaspectConfigVersion.cmake
        DESTINATION ${package_dir})

# The pkg-config file finds the prefix from its own place, so the installation can move.
file(RELATIVE_PATH QUASPECT_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/quaspect.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/quaspect.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quaspect.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${QUASPECT_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

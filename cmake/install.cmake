# install.cmake -- what `cmake --install` puts where, and the Debian package `cpack -G DEB`
# makes of it: the driver, the versioned library with its headers, the CMake package and the
# pkg-config file that find it, and the manual pages.
include(CMakePackageConfigHelpers)

set(RLLOAD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rlload)

if(WIN32)
  install(TARGETS rlload_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  install(TARGETS rlload_driver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS rlload_shared EXPORT rlload-targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Every header of include/rlload/, whichever a release has.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/rlload DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

# find_package(rlload) gives rlload::rlload. The targets file finds the prefix from its own
# place, so an installed tree can be moved as a whole.
install(EXPORT rlload-targets NAMESPACE rlload:: FILE rlload-targets.cmake DESTINATION ${RLLOAD_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/rlload-config.cmake.in
                              ${CMAKE_BINARY_DIR}/rlload-config.cmake
                              INSTALL_DESTINATION ${RLLOAD_CMAKE_DIR} NO_SET_AND_CHECK_MACRO)
# The soname changes with the major version, and so does what a program may rely on.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/rlload-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/rlload-config.cmake ${CMAKE_BINARY_DIR}/rlload-config-version.cmake
        DESTINATION ${RLLOAD_CMAKE_DIR})

# rlload.pc, relative to its own folder for the same reason.
file(RELATIVE_PATH RLLOAD_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" RLLOAD_PC_TO_PREFIX "${RLLOAD_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/rlload.pc.in ${CMAKE_BINARY_DIR}/rlload.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/rlload.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${CMAKE_SOURCE_DIR}/man/rlload.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/man/rlload-commands.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

# The Debian package: everything above under /usr, stripped, with its dependencies read from
# the programs by dpkg-shlibdeps, and a shlibs file and an ldconfig run for the library.
set(CPACK_PACKAGE_NAME rlload)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "loader for Run Ledger (RL) recordings")
set(CPACK_PACKAGE_DESCRIPTION "rlload reads Run Ledger (RL) recordings and writes them as delimited text,
as new RL files, as lists of their status data and as text files of their
header lines, one recording at a time or many by a command file.
The package holds the rlload program, the shared library librlload with its
C and C++ headers, a CMake package and a pkg-config file for the programs that
use it, and the manual pages.")
set(CPACK_PACKAGE_VENDOR "rlload developers")
set(CPACK_PACKAGE_CONTACT "rlload developers" CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A program built against this release runs with any later one of the same soname.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)

# debian.cmake -- the Debian packages that `cpack -G DEB` makes of a build for /usr (make deb),
# one per install component: librlload0 (the library, named after its soname), librlload-dev
# (what programs are built against it with), python3-rlload (the module, its engine built in)
# and rlload (the programs and the manual pages). Each carries its copyright and
# changelog.Debian.gz; the library registers itself through the ldconfig trigger and a shlibs
# file; the packages of one build depend on each other at exactly their version.
if(WIN32 OR NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "RLLOAD_DEBIAN: the Debian packages are made from a build for /usr (-DCMAKE_INSTALL_PREFIX=/usr)")
endif()
if(NOT TARGET _rlload)
  message(FATAL_ERROR "RLLOAD_DEBIAN: python3-rlload needs the Python module (python3-dev, python3-pybind11)")
endif()

set(RLLOAD_DEB_MAINTAINER "rlload developers <rlload@example.org>" CACHE STRING
    "The Maintainer of the Debian packages, as \"Name <address>\"")
set(RLLOAD_DEB_REVISION 1 CACHE STRING "The Debian revision of the packages (their version is the project's, then -REVISION)")
set(RLLOAD_DEB_DISTRIBUTION unstable CACHE STRING "The distribution named in the packages' changelog")
set(RLLOAD_DEB_VERSION ${PROJECT_VERSION}-${RLLOAD_DEB_REVISION})

set(RLLOAD_DEB_LIBRARY librlload${PROJECT_VERSION_MAJOR})
set(RLLOAD_DEB_PACKAGES library:${RLLOAD_DEB_LIBRARY} development:librlload-dev python:python3-rlload programs:rlload)

# The documents of every package: the machine-readable copyright, the changelog (compressed
# without a name or time stamp inside) and the lintian tags that are wrong for packages made
# outside Debian, each with its reason.
set(RLLOAD_DEB_DIR ${CMAKE_BINARY_DIR}/debian)
string(TIMESTAMP RLLOAD_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright.in ${RLLOAD_DEB_DIR}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${RLLOAD_DEB_DIR}/changelog @ONLY)
find_program(RLLOAD_GZIP gzip REQUIRED)
execute_process(COMMAND ${RLLOAD_GZIP} -9 -n -c ${RLLOAD_DEB_DIR}/changelog
                OUTPUT_FILE ${RLLOAD_DEB_DIR}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
foreach(pair ${RLLOAD_DEB_PACKAGES})
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${RLLOAD_DEB_DIR}/copyright ${RLLOAD_DEB_DIR}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${package} COMPONENT ${component})
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${package})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development python programs)
set(CPACK_PACKAGE_NAME rlload)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${RLLOAD_DEB_REVISION})
set(CPACK_PACKAGE_CONTACT ${RLLOAD_DEB_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPackDeb puts this summary in front of every package's description unless it is CPack's own
# default; each package's description begins with a first line of its own instead.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")

# Dependencies on the system's libraries are read from the binaries by dpkg-shlibdeps; the one
# on librlload, which it finds in the build, is written below at the exact version instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
# A program built against this release runs with any later one of the same soname.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# What every package's description says first, after its own first line.
string(CONCAT RLLOAD_DEB_DESCRIPTION_TAIL
    "rlload reads Run Ledger (RL) recordings, the binary files of sampled columns\n"
    "with status-data blocks and sweeps, applies their scale factors, takes the\n"
    "status data out, and writes delimited text, new RL files, status-data lists\n"
    "and header texts.")

# The library. The loader's cache is brought up to date by the ldconfig trigger (triggers). CPack
# would add maintainer scripts that call ldconfig themselves unless the control extras name a
# postinst and a postrm of their own: naming two that do not exist keeps both out of the package.
file(WRITE ${RLLOAD_DEB_DIR}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    "${RLLOAD_DEB_DIR}/triggers;${RLLOAD_DEB_DIR}/none/postinst;${RLLOAD_DEB_DIR}/none/postrm")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
string(CONCAT CPACK_DEBIAN_LIBRARY_DESCRIPTION "loader of Run Ledger (RL) recordings - shared library\n"
    "${RLLOAD_DEB_DESCRIPTION_TAIL}\n\n"
    "This package holds the shared library librlload: the plug-in entry point\n"
    "LOADRLFILE, one complete run of a command line, and the C++ reading API.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${RLLOAD_DEB_LIBRARY} (= ${RLLOAD_DEB_VERSION})")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "loader of Run Ledger (RL) recordings - development files\n"
    "${RLLOAD_DEB_DESCRIPTION_TAIL}\n\n"
    "This package holds what programs that use librlload are built with: the C and\n"
    "C++ headers, the librlload.so link, the CMake package (find_package(rlload))\n"
    "and the pkg-config file.")

# The module is built for this Python's minor version, and needs NumPy at run time; plots and
# clusters are extras.
math(EXPR RLLOAD_PY_NEXT "${Python3_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${RLLOAD_PY_NEXT}), python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-matplotlib, python3-distributed, python3-pandas, python3-h5py, python3-neo")
string(CONCAT CPACK_DEBIAN_PYTHON_DESCRIPTION "loader of Run Ledger (RL) recordings - Python 3 module\n"
    "${RLLOAD_DEB_DESCRIPTION_TAIL}\n\n"
    "This package holds the Python module rlload, which gives a recording's\n"
    "converted columns, sweeps and status data to NumPy, and converts whole folders\n"
    "of recordings. Its engine is built in: it needs no librlload.")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${RLLOAD_DEB_LIBRARY} (= ${RLLOAD_DEB_VERSION})")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS "python3-rlload")
string(CONCAT CPACK_DEBIAN_PROGRAMS_DESCRIPTION "converter of Run Ledger (RL) recordings to text and new RL files\n"
    "${RLLOAD_DEB_DESCRIPTION_TAIL}\n\n"
    "This package holds the program rlload, which converts one recording, a command\n"
    "file's list of them or whole folders, and rlload-gen, which writes synthetic\n"
    "and damaged recordings for testing the programs that read them.")

include(CPack)

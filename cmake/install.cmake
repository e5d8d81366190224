# install.cmake -- what `cmake --install` puts where, in four components that are also the four
# Debian packages (cmake/debian.cmake): the programs (the driver, the generator, the manual
# pages), the library, what programs are built against it with (headers, the .so link, the CMake
# package and the pkg-config file), and the Python module (python/CMakeLists.txt).
include(CMakePackageConfigHelpers)

set(RLLOAD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rlload)

# Under /usr the library stands in a folder the loader and the compilers search already: the
# program needs no run path, and the pkg-config file names the system's own folders, which
# pkg-config then leaves out of the flags. Under any other prefix both are relative to their
# own place, so that an installed tree can be moved as a whole.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(RLLOAD_SYSTEM_PREFIX ON)
else()
  set(RLLOAD_SYSTEM_PREFIX OFF)
endif()

if(WIN32)
  install(TARGETS rlload_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
else()
  if(NOT RLLOAD_SYSTEM_PREFIX)
    file(RELATIVE_PATH RLLOAD_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(rlload_driver PROPERTIES INSTALL_RPATH "$ORIGIN/${RLLOAD_BIN_TO_LIB}")
  endif()
  install(TARGETS rlload_driver rlload_gen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endif()
install(TARGETS rlload_shared EXPORT rlload-targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library)
# Every header of include/rlload/, whichever a release has, and the version header made from
# project(VERSION).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/rlload DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
install(FILES ${RLLOAD_GENERATED_INCLUDE}/rlload/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rlload
        COMPONENT development)

# find_package(rlload) gives rlload::rlload. The targets file finds the prefix from its own
# place, so an installed tree can be moved as a whole.
install(EXPORT rlload-targets NAMESPACE rlload:: FILE rlload-targets.cmake DESTINATION ${RLLOAD_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/rlload-config.cmake.in
                              ${CMAKE_BINARY_DIR}/rlload-config.cmake
                              INSTALL_DESTINATION ${RLLOAD_CMAKE_DIR} NO_SET_AND_CHECK_MACRO)
# The soname changes with the major version, and so does what a program may rely on.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/rlload-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/rlload-config.cmake ${CMAKE_BINARY_DIR}/rlload-config-version.cmake
        DESTINATION ${RLLOAD_CMAKE_DIR} COMPONENT development)

# rlload.pc: its prefix is /usr under /usr, else its own folder's way up to the prefix.
if(RLLOAD_SYSTEM_PREFIX)
  set(RLLOAD_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH RLLOAD_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" RLLOAD_PC_TO_PREFIX "${RLLOAD_PC_TO_PREFIX}")
  set(RLLOAD_PC_PREFIX "\${pcfiledir}/${RLLOAD_PC_TO_PREFIX}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/rlload.pc.in ${CMAKE_BINARY_DIR}/rlload.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/rlload.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The manual pages, compressed as man reads them and as Debian's policy asks (gzip -n: no name
# or time stamp inside, so that the same page gives the same bytes).
set(RLLOAD_MAN_PAGES man1/rlload.1 man1/rlload-gen.1 man5/rlload-commands.5)
find_program(RLLOAD_GZIP gzip)
set(RLLOAD_MAN_FILES)
foreach(page ${RLLOAD_MAN_PAGES})
  get_filename_component(section ${page} DIRECTORY)
  get_filename_component(name ${page} NAME)
  if(RLLOAD_GZIP)
    set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${gz}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND ${RLLOAD_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/man/${name} > ${gz}
                       DEPENDS ${CMAKE_SOURCE_DIR}/man/${name} VERBATIM)
    list(APPEND RLLOAD_MAN_FILES ${gz})
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/${section} COMPONENT programs)
  else()
    install(FILES ${CMAKE_SOURCE_DIR}/man/${name} DESTINATION ${CMAKE_INSTALL_MANDIR}/${section} COMPONENT programs)
  endif()
endforeach()
if(RLLOAD_MAN_FILES)
  add_custom_target(rlload_man_pages ALL DEPENDS ${RLLOAD_MAN_FILES})
endif()

if(RLLOAD_DEBIAN)
  include(${CMAKE_SOURCE_DIR}/cmake/debian.cmake)
endif()

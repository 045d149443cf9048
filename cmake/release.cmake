# The release: the one version of project() carried into the binaries, the install rules with
# the CMake and pkg-config packages, and the packages that CPack makes (a Debian package of
# the Linux library and command; a .zip of the Windows DLL for the host's developers).
# Included at the end of CMakeLists.txt, once every target is defined.
#
#   cmake --install build [--prefix DIR]        the library, header, command, examples
#   cmake --build build --target package        build/tolmreports_<version>_<arch>.deb
#   cmake --build build-win32 --target package  build-win32/tolmreports-<version>-win32.zip

set(TOLMREPORTS_COMPANY "TOLM")
set(TOLMREPORTS_COPYRIGHT "Copyright © 2026-2027 TOLM")
# The release's date, as the Debian changelog writes it; set with the version.
set(TOLMREPORTS_RELEASE_DATE "Sun, 03 Jan 2027 12:00:00 +0000")
set(TOLMREPORTS_SUMMARY "Report library of the TOLM hospital application's financial module")
# The maintainer named in the Debian package's control file.
set(TOLMREPORTS_MAINTAINER "TOLM <tolmreports@tolm.example>" CACHE STRING "The Debian package's maintainer")

# --- The version in the binaries -------------------------------------------------------------
# tolmreports_version.h: the version as text and numbers, for the PDF's producer (the core)
# and the command's --version.
set(TOLMREPORTS_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/tolmreports_version.h.in
               ${TOLMREPORTS_GENERATED_DIR}/tolmreports_version.h @ONLY)
target_include_directories(tolmreports_core PRIVATE ${TOLMREPORTS_GENERATED_DIR})
if(TARGET tolmreports_cli)
  target_include_directories(tolmreports_cli PRIVATE ${TOLMREPORTS_GENERATED_DIR})
endif()

# The fuzzing build makes the fuzz targets only (CMakeLists.txt): its instrumented shared
# library and command cannot link without libFuzzer's runtime, so they stay out of its build,
# and it installs and packages nothing.
if(TOLMREPORTS_FUZZ)
  set_target_properties(tolmreports tolmreports_cli PROPERTIES EXCLUDE_FROM_ALL ON)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CPACK_PACKAGE_NAME tolmreports)
set(CPACK_PACKAGE_VENDOR ${TOLMREPORTS_COMPANY})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${TOLMREPORTS_SUMMARY})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  # --- tolmreports.dll's version resource ----------------------------------------------------
  # cmake/tolmreports.rc.in, written with this version and compiled by windres into an object
  # linked into the DLL (compiled apart from the C++ sources, whose options windres does not take).
  set(TOLMREPORTS_RC ${CMAKE_BINARY_DIR}/tolmreports.rc)
  set(TOLMREPORTS_RC_OBJECT ${CMAKE_BINARY_DIR}/tolmreports_rc.o)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/tolmreports.rc.in ${TOLMREPORTS_RC} @ONLY)
  add_custom_command(OUTPUT ${TOLMREPORTS_RC_OBJECT}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${TOLMREPORTS_RC} -o ${TOLMREPORTS_RC_OBJECT}
    DEPENDS ${TOLMREPORTS_RC}
    COMMENT "Compiling the version resource of tolmreports.dll")
  target_sources(tolmreports PRIVATE ${TOLMREPORTS_RC_OBJECT})

  # --- The .zip for the host's developers ------------------------------------------------------
  # Flat, as it is used: the DLL goes beside the host's executable; the header, the guide, the
  # version and the changelog beside it; the example exchange folders under examples/.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/VERSION.txt CONTENT "tolmreports @PROJECT_VERSION@\n" @ONLY)
  install(TARGETS tolmreports
    RUNTIME DESTINATION .
    ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)  # the import library: the host loads the DLL by name
  install(FILES ${CMAKE_SOURCE_DIR}/include/tolmreports.h ${CMAKE_SOURCE_DIR}/packaging/windows/HOST-GUIDE.md
                ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_BINARY_DIR}/VERSION.txt
          DESTINATION .)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION examples)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tolmreports-${PROJECT_VERSION}-win32)
  include(CPack)
  return()
endif()

# --- libtolmreports.so.MAJOR ----------------------------------------------------------------
# The file is libtolmreports.so.<version>, its SONAME libtolmreports.so.<major>, and
# libtolmreports.so links to it: the name that hosts and tests load keeps working.
set_target_properties(tolmreports PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(tolmreports INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# An installed command, with no library beside it, loads the one installed with it (the
# library folder as seen from its own, under any prefix), else the library by its SONAME; it
# finds the examples under the data folder.
file(RELATIVE_PATH TOLMREPORTS_LIBRARY_FROM_BIN /${CMAKE_INSTALL_BINDIR}
     /${CMAKE_INSTALL_LIBDIR}/libtolmreports.so.${PROJECT_VERSION_MAJOR})
file(RELATIVE_PATH TOLMREPORTS_EXAMPLES_FROM_BIN /${CMAKE_INSTALL_BINDIR}
     /${CMAKE_INSTALL_DATADIR}/tolmreports/examples)
target_compile_definitions(tolmreports_cli PRIVATE
  TOLMREPORTS_SONAME="libtolmreports.so.${PROJECT_VERSION_MAJOR}"
  TOLMREPORTS_INSTALLED_LIBRARY="${TOLMREPORTS_LIBRARY_FROM_BIN}"
  TOLMREPORTS_INSTALLED_EXAMPLES="${TOLMREPORTS_EXAMPLES_FROM_BIN}")

# --- cmake --install ----------------------------------------------------------------------
install(TARGETS tolmreports EXPORT tolmreportsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS tolmreports_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/tolmreports.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tolmreports/examples)

# find_package(tolmreports) gives the imported target tolmreports::tolmreports; a version of
# the same major number matches (the major number changes with the entry points' contract).
set(TOLMREPORTS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tolmreports)
install(EXPORT tolmreportsTargets NAMESPACE tolmreports:: DESTINATION ${TOLMREPORTS_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/tolmreportsConfig.cmake.in
  ${CMAKE_BINARY_DIR}/tolmreportsConfig.cmake INSTALL_DESTINATION ${TOLMREPORTS_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/tolmreportsConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/tolmreportsConfig.cmake ${CMAKE_BINARY_DIR}/tolmreportsConfigVersion.cmake
        DESTINATION ${TOLMREPORTS_CMAKE_DIR})

# tolmreports.pc, written when it is installed, with the prefix it is installed under (the
# package's /usr under CPack, which installs with DESTDIR).
install(CODE "
  set(TOLMREPORTS_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(TOLMREPORTS_SUMMARY \"${TOLMREPORTS_SUMMARY}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/tolmreports.pc.in\" \"${CMAKE_BINARY_DIR}/pkgconfig/tolmreports.pc\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/tolmreports.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The documents: the changelog, and for Debian the copyright file and the changelog in Debian's
# format, compressed as Debian's policy asks (gzip -9n).
set(TOLMREPORTS_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${TOLMREPORTS_DEBIAN_CHANGELOG} @ONLY)
add_custom_command(OUTPUT ${TOLMREPORTS_DEBIAN_CHANGELOG}.gz
  COMMAND gzip -9nkf ${TOLMREPORTS_DEBIAN_CHANGELOG}
  DEPENDS ${TOLMREPORTS_DEBIAN_CHANGELOG}
  COMMENT "Compressing the Debian changelog")
add_custom_target(tolmreports_debian_changelog ALL DEPENDS ${TOLMREPORTS_DEBIAN_CHANGELOG}.gz)
install(FILES ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/packaging/debian/copyright
              ${TOLMREPORTS_DEBIAN_CHANGELOG}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- The Debian package -------------------------------------------------------------------
# One package, tolmreports: the library, the command, the header, the CMake and pkg-config
# packages and the examples. Its dependencies are those dpkg-shlibdeps finds for the shared
# libraries the binaries link (GTK, cairo, CUPS, ICU, ...), not a list kept by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TOLMREPORTS_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The library that the TOLM hospital application's financial module
calls to print its reports: a host writes report.json, XML data packets
and a logo into its exchange folder and calls one of seven entry points;
the library builds the report and prints it through the print dialog,
shows it in a preview window, or writes it as a PDF.
This package holds the library, its header, the tolmreports command that
runs a report on an exchange folder, the CMake and pkg-config packages,
and example exchange folders.")
include(CPack)

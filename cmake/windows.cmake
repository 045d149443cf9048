# The 32-bit Windows build (cmake/mingw-i686.cmake): tolmreports.dll, the tests of the core and
# of the Windows platform layer, and the test host, all run under Wine through CTest's
# emulator. Included by CMakeLists.txt after the core library is defined.

# Windows 7 and later: the locale-name functions (GetLocaleInfoEx, LCMapStringEx) and WIC.
target_compile_definitions(tolmreports_core PUBLIC NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
target_compile_options(tolmreports_core PUBLIC -Werror=return-type)
target_include_directories(tolmreports_core SYSTEM PUBLIC ${ZLIB_INCLUDE_DIR})
target_link_libraries(tolmreports_core PUBLIC
  ${ZLIB_STATIC} windowscodecs ole32 oleaut32 uuid comdlg32 winspool gdi32 user32 kernel32)

# The preview and progress windows (src/platform/windows/preview_window_windows.cc,
# progress_window_windows.cc): the common controls (tool bar, tree view, status and progress
# bars), the common dialogs (files, page set-up) and the shell's known folders.
target_link_libraries(tolmreports_core PUBLIC comctl32 comdlg32 shell32)

# The C and C++ runtimes (libgcc, libstdc++, winpthread) go into every binary, so that the
# DLL imports only DLLs that every Windows has.
set(TOLMREPORTS_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# --- tolmreports.dll ----------------------------------------------------------------------
# The exports by their plain names, from the list of entry points: the .def maps each name
# to its __stdcall symbol ("PrintRecibo@0"), and nothing else is exported.
set(EXPORTS_DEF ${CMAKE_BINARY_DIR}/tolmreports.def)
set(EXPORTS_DEF_LINES "")
foreach(entry_point ${ENTRY_POINT_NAMES})
  string(APPEND EXPORTS_DEF_LINES "    ${entry_point} = ${entry_point}@0\n")
endforeach()
file(CONFIGURE OUTPUT ${EXPORTS_DEF} CONTENT
  "; The exports of tolmreports.dll: the entry points, nothing else. Made by cmake/windows.cmake.\nLIBRARY tolmreports.dll\nEXPORTS\n${EXPORTS_DEF_LINES}")

# The error contract of the exports (a structured exception) belongs to the DLL alone: the
# tests, which call the entry points inside their own process, link a boundary that lets the
# C++ exception through (tests/windows/export_boundary_in_process.cc).
get_target_property(core_sources tolmreports_core SOURCES)
list(FILTER core_sources EXCLUDE REGEX "/src/platform/windows/export_boundary_windows\\.cc$")
set_property(TARGET tolmreports_core PROPERTY SOURCES ${core_sources})

add_library(tolmreports SHARED src/entry/exports.cc src/platform/windows/export_boundary_windows.cc ${EXPORTS_DEF})
target_link_libraries(tolmreports PRIVATE tolmreports_core)
set_target_properties(tolmreports PROPERTIES PREFIX "" OUTPUT_NAME tolmreports LINK_DEPENDS ${EXPORTS_DEF})
target_link_options(tolmreports PRIVATE ${TOLMREPORTS_STATIC_RUNTIME} -Wl,--no-undefined)

if(TOLMREPORTS_TESTS)
  enable_testing()
  # GoogleTest from Debian's source package (googletest), built for the target.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  # Every test of the portable core, and the Windows platform's own; the tests of the Linux
  # platform (fontconfig, ICU locales, cairo) and the Linux test host are left out.
  file(GLOB_RECURSE TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cc)
  list(FILTER TEST_SOURCES EXCLUDE REGEX
    "/tests/(platform/(regional_settings|font_service|user_settings)_test|render/preview_model_test|engine/preparation_render_test|sanitizer_suppressions_test|host/.*|desktop/.*)\\.cc$")
  # The fuzz targets' bodies run the kept fuzz findings (tests/fuzz_regressions_test.cc).
  add_executable(tolmreports_tests ${TEST_SOURCES} tests/windows/export_boundary_in_process.cc fuzz/targets.cc)
  target_link_libraries(tolmreports_tests PRIVATE tolmreports_core gtest gtest_main)  # ole32 and WIC come with the core
  target_include_directories(tolmreports_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR})
  # The POSIX calls that the core's tests make to set the environment (setenv, unsetenv).
  target_compile_options(tolmreports_tests PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/windows/posix_environment.h)
  # The tests link the entry points from the core statically, not through the DLL's imports.
  target_compile_definitions(tolmreports_tests PRIVATE TOLMREPORTS_BUILDING_LIBRARY
    TOLMREPORTS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TOLMREPORTS_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared")
  target_link_options(tolmreports_tests PRIVATE ${TOLMREPORTS_STATIC_RUNTIME})
  include(GoogleTest)
  # The tests are listed when CTest runs (under Wine), not when they are built.
  gtest_discover_tests(tolmreports_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)

  # The test host: a 32-bit console program that loads tolmreports.dll from its own folder,
  # as the hospital's host does, and catches the run's structured exception itself.
  add_executable(tolmreports_test_host tests/host/windows/test_host_windows.cc)
  target_include_directories(tolmreports_test_host PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tolmreports_test_host PRIVATE gtest)
  target_link_options(tolmreports_test_host PRIVATE ${TOLMREPORTS_STATIC_RUNTIME})
  target_compile_definitions(tolmreports_test_host PRIVATE
    TOLMREPORTS_LIBRARY="$<TARGET_FILE:tolmreports>"
    TOLMREPORTS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(tolmreports_test_host tolmreports)
  # The one test of the host that opens the preview window (and closes every window of its
  # class) shares the display with the desktop tests, so it waits for them as they wait for
  # each other.
  set(TEST_HOST_DESKTOP_TESTS "HostFolder.ThePreviewsWindowClassIsGoneOnceTheDllIsFreed")
  gtest_discover_tests(tolmreports_test_host DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    TEST_FILTER "-${TEST_HOST_DESKTOP_TESTS}")
  gtest_discover_tests(tolmreports_test_host DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    TEST_FILTER "${TEST_HOST_DESKTOP_TESTS}" PROPERTIES RESOURCE_LOCK desktop)

  # The desktop tests (tests/desktop/windows/): the print dialog, the spooler and the preview
  # window under Wine, against the private CUPS scheduler and on the virtual display that
  # scripts/ci/services.sh starts (they skip without them); one at a time, as they share the
  # display and the queues.
  file(GLOB DESKTOP_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/desktop/windows/*_test.cc)
  add_executable(tolmreports_desktop_tests ${DESKTOP_TEST_SOURCES} tests/windows/export_boundary_in_process.cc)
  target_link_libraries(tolmreports_desktop_tests PRIVATE tolmreports_core gtest gtest_main)
  target_include_directories(tolmreports_desktop_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR})
  target_compile_options(tolmreports_desktop_tests PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/windows/posix_environment.h)
  target_compile_definitions(tolmreports_desktop_tests PRIVATE TOLMREPORTS_BUILDING_LIBRARY
    TOLMREPORTS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_options(tolmreports_desktop_tests PRIVATE ${TOLMREPORTS_STATIC_RUNTIME})
  gtest_discover_tests(tolmreports_desktop_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES RESOURCE_LOCK desktop TIMEOUT 120)

  # The preview window's benchmark (bench/run_preview_windows.sh builds and runs it under
  # Wine); left out of the default build.
  add_executable(bench_preview_windows EXCLUDE_FROM_ALL bench/windows/bench_preview_windows.cc)
  target_link_libraries(bench_preview_windows PRIVATE tolmreports_core psapi)
  target_link_options(bench_preview_windows PRIVATE ${TOLMREPORTS_STATIC_RUNTIME})

  # The DLL's tables: the seven exports by their plain names and nothing else; imports of
  # system DLLs only.
  find_program(TOLMREPORTS_OBJDUMP ${TOLMREPORTS_MINGW_PREFIX}-objdump REQUIRED)
  list(JOIN ENTRY_POINT_NAMES "," ENTRY_POINT_LIST)
  add_test(NAME Dll.ExportsTheEntryPointsAndImportsOnlySystemDlls
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TOLMREPORTS_OBJDUMP} -DDLL=$<TARGET_FILE:tolmreports>
            -DEXPECTED_EXPORTS=${ENTRY_POINT_LIST} -P ${CMAKE_SOURCE_DIR}/cmake/check_dll_tables.cmake)

  # The host's Python, by path: a target named here would be run through the emulator.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME Layers.IncludeRules COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check_layers.py)
endif()

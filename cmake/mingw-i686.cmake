# Cross-compiles the library for 32-bit Windows with Debian's mingw-w64 (the posix thread
# model, for std::thread and std::mutex): cmake -S . -B build-win32
# -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake. The tests run under Wine as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TOLMREPORTS_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLMREPORTS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLMREPORTS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLMREPORTS_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${TOLMREPORTS_MINGW_PREFIX}-dlltool)

# Floating point in SSE2 registers, as on x86-64, not in the x87 unit's 80-bit ones: the
# rounding of every double (parsed numbers, totals, display formats) is then the same in both
# builds. Every processor that runs a supported Windows has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${TOLMREPORTS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests are Windows programs: CTest runs them through Wine (scripts/wine-prefix.sh
# prepares the prefix that WINEPREFIX names).
find_program(TOLMREPORTS_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLMREPORTS_WINE})

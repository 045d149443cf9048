# Checks the tables of tolmreports.dll with objdump -p: the export table names exactly the
# entry points (EXPECTED_EXPORTS, comma-separated), undecorated; the import table names only
# DLLs of Windows itself (no libstdc++-6.dll, libgcc_s_dw2-1.dll, libwinpthread-1.dll).
#   cmake -DOBJDUMP=... -DDLL=... -DEXPECTED_EXPORTS=A,B -P check_dll_tables.cmake
cmake_minimum_required(VERSION 3.20)
# objdump speaks the language of the locale; the names below are its English ones.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANGUAGE= ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

# Imports: "DLL Name: KERNEL32.dll".
set(system_dlls advapi32 comctl32 comdlg32 gdi32 kernel32 msvcrt ole32 oleaut32 shell32 user32 winspool.drv
    windowscodecs fontsub)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(bad_imports)
foreach(line ${imports})
  string(REGEX REPLACE "^DLL Name: " "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  string(REGEX REPLACE "\\.dll$" "" base "${lower}")
  if(NOT base IN_LIST system_dlls AND NOT lower IN_LIST system_dlls)
    list(APPEND bad_imports ${name})
  endif()
endforeach()
if(NOT imports)
  message(FATAL_ERROR "no import table found in ${DLL}")
endif()

# Exports: the "[Ordinal/Name Pointer] Table" lists "[   0] PrintCaixaDiario". Square
# brackets group the elements of a CMake list, so they are replaced first.
string(REPLACE "[" "<" dump "${dump}")
string(REPLACE "]" ">" dump "${dump}")
string(REGEX MATCH "<Ordinal/Name Pointer> Table[^\n]*\n(([ \t]+<[ 0-9]+>[^\n]*\n)*)" table "${dump}")
string(REGEX MATCHALL ">[ \t]+[^ \t\n]+" names "${CMAKE_MATCH_1}")
set(exports)
foreach(n ${names})
  string(REGEX REPLACE "^>[ \t]+" "" n "${n}")
  list(APPEND exports ${n})
endforeach()
list(SORT exports)
string(REPLACE "," ";" expected "${EXPECTED_EXPORTS}")
list(SORT expected)

set(failures "")
if(NOT "${exports}" STREQUAL "${expected}")
  string(APPEND failures "exports are [${exports}], expected [${expected}]\n")
endif()
if(bad_imports)
  string(APPEND failures "imports DLLs that are not part of Windows: ${bad_imports}\n")
endif()
if(failures)
  message(FATAL_ERROR "${DLL}:\n${failures}")
endif()
string(REPLACE ";" ", " shown "${imports}")
message(STATUS "exports: ${exports}; imports: ${shown}")

# cmake -DOBJDUMP=llvm-objdump -DDLL=... [-DNAME=VxShell64.dll -DFORMAT=coff-x86-64] -P CheckDllTables.cmake
# Fails when the DLL (VxShell.dll, or VxShell64.dll / VxShellA64.dll as NAME) exports other
# names or ordinals than regsvr32 and COM expect, its export directory names another file, or
# it imports a DLL that is not part of Windows (a runtime DLL would have to ship beside it), or
# is not of the object format FORMAT (coff-i386 by default). The tables come from LLVM's
# objdump, which reads x86, x64 and ARM64 PE files alike (binutils reads no ARM64 one).
cmake_minimum_required(VERSION 3.20)
set(expected_exports
    1 DllUnregisterServer
    2 DllRegisterServer
    3 DllCanUnloadNow
    4 DllGetClassObject
    5 DllInstall)
set(system_dlls
    kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll shlwapi.dll ole32.dll
    oleaut32.dll comctl32.dll comdlg32.dll version.dll msvcrt.dll)

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${rc}")
endif()
string(REPLACE "\n" ";" lines "${dump}")

set(errors)
set(in_exports FALSE)
set(exports)
set(imports)
set(format "")
set(dll_name "")
foreach(line IN LISTS lines)
  if(line MATCHES "file format ([^ \t]+)$")
    set(format "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Export Table:")
    set(in_exports TRUE)
  elseif(in_exports AND line MATCHES "^[ \t]*$")
    set(in_exports FALSE)
  elseif(in_exports AND line MATCHES "^ DLL name: (.+)$")
    set(dll_name "${CMAKE_MATCH_1}")
  elseif(in_exports AND line MATCHES "^[ \t]+([0-9]+)[ \t]+0x[0-9a-fA-F]+[ \t]+([^ \t]+)$")
    # The ordinal as printed already includes the base.
    list(APPEND exports "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
  elseif(in_exports AND line MATCHES "^[ \t]+([0-9]+)[ \t]+0x[0-9a-fA-F]+[ \t]*$")
    list(APPEND exports "${CMAKE_MATCH_1}" "(no name)")
  elseif(line MATCHES "DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

if(NOT NAME)
  set(NAME VxShell.dll)
endif()
if(NOT FORMAT)
  set(FORMAT coff-i386)
endif()
if(NOT format STREQUAL FORMAT)
  list(APPEND errors "object format '${format}', expected ${FORMAT}")
endif()
if(NOT dll_name STREQUAL NAME)
  list(APPEND errors "export directory names the library '${dll_name}', not ${NAME}")
endif()

set(found)
set(count 0)
foreach(item IN LISTS exports)
  if(item MATCHES "^[0-9]+$")
    set(ordinal ${item})
    math(EXPR count "${count} + 1")
  else()
    set(name_of_${ordinal} "${item}")
  endif()
endforeach()
if(count GREATER 0)
  foreach(ordinal RANGE 1 ${count})
    list(APPEND found ${ordinal} "${name_of_${ordinal}}")
  endforeach()
endif()
if(NOT found STREQUAL expected_exports)
  string(REPLACE ";" " " shown "${exports}")
  string(REPLACE ";" " " wanted "${expected_exports}")
  list(APPEND errors "exports (ordinal name): '${shown}', expected '${wanted}'")
endif()

if(NOT imports)
  list(APPEND errors "no import table found")
endif()
foreach(dll IN LISTS imports)
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST system_dlls)
    list(APPEND errors "imports ${dll}, which is not a system DLL")
  endif()
endforeach()

if(errors)
  string(REPLACE ";" "\n  " text "${errors}")
  message(FATAL_ERROR "${NAME} tables:\n  ${text}")
endif()
message(STATUS "${NAME} exports ${found}; imports ${imports}")

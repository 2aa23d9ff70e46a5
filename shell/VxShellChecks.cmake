# Checks of the built VxShell.dll (VxShell64.dll) that need no Wine: its export and import tables.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(vx_dll_format pei-x86-64)
else()
  set(vx_dll_format pei-i386)
endif()
find_program(VX_OBJDUMP NAMES ${VX_MINGW_TRIPLE}-objdump i686-w64-mingw32-objdump objdump)
if(VX_OBJDUMP)
  add_test(NAME VxShell_dll_tables
           COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${VX_OBJDUMP}" "-DDLL=$<TARGET_FILE:VxShell>"
                   "-DNAME=$<TARGET_FILE_NAME:VxShell>" "-DFORMAT=${vx_dll_format}"
                   -P "${CMAKE_CURRENT_LIST_DIR}/CheckDllTables.cmake")
endif()

# The registration round trip the way an installer does it: regsvr32, COM activation through
# InprocServer32, regsvr32 /u. A Wine script.
if(TARGET comprobe AND VX_TESTS_UNDER_WINE)
  add_test(NAME VxShell_regsvr32
           COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/com-check.sh" "${CMAKE_BINARY_DIR}/wineprefix"
                   "$<TARGET_FILE:VxShell>" "$<TARGET_FILE:comprobe>")
  # The script makes the tree's prefix when it comes first: of the tree's kind.
  set_tests_properties(VxShell_regsvr32 PROPERTIES RESOURCE_LOCK VxShell_registration TIMEOUT 300
                                                   ENVIRONMENT "WINEARCH=${VX_WINEARCH}")
endif()

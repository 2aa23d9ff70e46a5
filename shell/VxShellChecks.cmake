# Checks of the built VxShell.dll (VxShell64.dll, VxShellA64.dll) that need no Wine: its export
# and import tables, read with LLVM's objdump (scripts/install-deps.sh installs llvm-14). Every
# Windows build has the check; a build without the tool says why it has none.
if(VX_SHELL_ARCH STREQUAL "arm64")
  set(vx_dll_format coff-arm64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(vx_dll_format coff-x86-64)
else()
  set(vx_dll_format coff-i386)
endif()
find_program(VX_LLVM_OBJDUMP NAMES llvm-objdump llvm-objdump-14)
if(NOT VX_LLVM_OBJDUMP)
  message(WARNING "no llvm-objdump: the DLL's tables go unchecked (scripts/install-deps.sh installs llvm-14)")
else()
  add_test(NAME VxShell_dll_tables
           COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${VX_LLVM_OBJDUMP}" "-DDLL=$<TARGET_FILE:VxShell>"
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

# ARM64: Zig's runtime exports its unwinder from any C++ DLL that throws. Two small DLLs with
# the five entry points and a throw show that the check sees those exports (linked as Zig
# links it: the check must fail) and that the DLL's own hidden copy leaves none (it passes).
if(VX_SHELL_ARCH STREQUAL "arm64" AND VX_LLVM_OBJDUMP AND TARGET vxunwind)
  set(vx_probe_dir "${CMAKE_CURRENT_BINARY_DIR}/dll_tables_probe")
  file(WRITE "${vx_probe_dir}/probe.cpp" [=[
#include <stdexcept>
#include <windows.h>
extern "C" {
HRESULT __stdcall DllCanUnloadNow() { try { throw std::runtime_error("x"); } catch (...) { return S_OK; } }
HRESULT __stdcall DllGetClassObject(const void*, const void*, void**) { return E_FAIL; }
HRESULT __stdcall DllRegisterServer() { return S_OK; }
HRESULT __stdcall DllUnregisterServer() { return S_OK; }
HRESULT __stdcall DllInstall(BOOL, const wchar_t*) { return S_OK; }
}
]=])
  foreach(kind IN ITEMS zig_unwinder own_unwinder)
    set(name "VxProbe_${kind}")
    file(WRITE "${vx_probe_dir}/${name}.def" "LIBRARY \"${name}.dll\"\nEXPORTS\n  DllUnregisterServer @1 PRIVATE\n  DllRegisterServer @2 PRIVATE\n  DllCanUnloadNow @3 PRIVATE\n  DllGetClassObject @4 PRIVATE\n  DllInstall @5 PRIVATE\n")
    add_library(${name} SHARED EXCLUDE_FROM_ALL "${vx_probe_dir}/probe.cpp" "${vx_probe_dir}/${name}.def")
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${vx_probe_dir}"
                                             RUNTIME_OUTPUT_DIRECTORY "${vx_probe_dir}")
    if(kind STREQUAL "own_unwinder")
      target_link_libraries(${name} PRIVATE vxunwind)
    endif()
    add_dependencies(VxShell ${name})
    add_test(NAME dll_tables_${kind}
             COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${VX_LLVM_OBJDUMP}" "-DDLL=$<TARGET_FILE:${name}>"
                     "-DNAME=${name}.dll" "-DFORMAT=coff-arm64"
                     -P "${CMAKE_CURRENT_LIST_DIR}/CheckDllTables.cmake")
  endforeach()
  # It must fail, and for the unwinder's exports, not for anything else.
  set_tests_properties(dll_tables_zig_unwinder PROPERTIES PASS_REGULAR_EXPRESSION "exports .*_Unwind_")
endif()

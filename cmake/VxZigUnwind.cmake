# The ARM64 DLL's unwinder, built from the pinned Zig's own libunwind sources with its symbols
# hidden. Zig links its libunwind into every C++ program, built with each entry point marked
# dllexport, and its linker takes no --exclude-libs or --exclude-symbols: a DLL would export
# _Unwind_* and unw_* beside its .def names. Linked first, this copy resolves every one of
# those symbols, so Zig's archive is never pulled in.
set(vx_unwind_src "${VX_ZIG_DIR}/lib/libunwind/src")
if(NOT EXISTS "${vx_unwind_src}/libunwind.cpp")
  message(FATAL_ERROR "no libunwind sources under ${VX_ZIG_DIR} (VX_ZIG_DIR): run scripts/install-deps.sh")
endif()
enable_language(ASM)
add_library(vxunwind STATIC
  "${vx_unwind_src}/libunwind.cpp" "${vx_unwind_src}/Unwind-seh.cpp" "${vx_unwind_src}/Unwind-EHABI.cpp"
  "${vx_unwind_src}/Unwind-sjlj.c" "${vx_unwind_src}/UnwindLevel1.c" "${vx_unwind_src}/UnwindLevel1-gcc-ext.c"
  "${vx_unwind_src}/gcc_personality_v0.c"
  "${vx_unwind_src}/UnwindRegistersRestore.S" "${vx_unwind_src}/UnwindRegistersSave.S")
target_include_directories(vxunwind PRIVATE "${VX_ZIG_DIR}/lib/libunwind/include")
# As Zig builds it, but hidden; not our code, so none of our warnings.
target_compile_definitions(vxunwind PRIVATE _LIBUNWIND_HIDE_SYMBOLS _LIBUNWIND_IS_NATIVE_ONLY)
# It needs the whole windows.h (NTSTATUS), which the project trims.
target_compile_options(vxunwind PRIVATE -w -funwind-tables -UWIN32_LEAN_AND_MEAN
                       $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
set_target_properties(vxunwind PROPERTIES CXX_STANDARD 11 C_STANDARD 99)

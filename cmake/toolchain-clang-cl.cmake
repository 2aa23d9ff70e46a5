# clang-cl in the place of cl.exe, on Linux: for scripts/msvc-syntax.sh, which configures the
# project as a Visual Studio build would and checks each source in MSVC mode. The MSVC
# libraries are absent here, so nothing is linked (try_compile makes static libraries) and
# nothing is built. VX_CLANG_CL_TRIPLE: x86_64-pc-windows-msvc (default) or i686-pc-windows-msvc.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT VX_CLANG_CL_TRIPLE)
  set(VX_CLANG_CL_TRIPLE "$ENV{VX_CLANG_CL_TRIPLE}")
endif()
if(NOT VX_CLANG_CL_TRIPLE)
  set(VX_CLANG_CL_TRIPLE x86_64-pc-windows-msvc)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VX_CLANG_CL_TRIPLE)
if(VX_CLANG_CL_TRIPLE MATCHES "^i[3-6]86")
  set(CMAKE_SYSTEM_PROCESSOR X86)
else()
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
endif()

# Debian keeps the LLVM tools under /usr/lib/llvm-N/bin.
file(GLOB vx_llvm_bins /usr/lib/llvm-*/bin)
list(REVERSE vx_llvm_bins)
find_program(VX_CLANG_CL NAMES clang-cl PATHS ${vx_llvm_bins} REQUIRED)
get_filename_component(vx_llvm_bin "${VX_CLANG_CL}" DIRECTORY)
set(CMAKE_C_COMPILER "${VX_CLANG_CL}")
set(CMAKE_CXX_COMPILER "${VX_CLANG_CL}")
set(CMAKE_C_COMPILER_TARGET ${VX_CLANG_CL_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${VX_CLANG_CL_TRIPLE})
set(CMAKE_LINKER "${vx_llvm_bin}/lld-link")
set(CMAKE_AR "${vx_llvm_bin}/llvm-lib")
set(CMAKE_RC_COMPILER "${vx_llvm_bin}/llvm-rc")
set(CMAKE_MT "${vx_llvm_bin}/llvm-mt")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

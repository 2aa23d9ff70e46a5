# 32-bit Windows from Linux: the i686 mingw-w64 cross compiler and its windres; test programs
# run under Wine in a 32-bit prefix.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VX_MINGW_TRIPLE i686-w64-mingw32)
set(VX_WINEARCH win32)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake")

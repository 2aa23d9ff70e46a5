# 64-bit Windows from Linux: the x86_64 mingw-w64 cross compiler and its windres; test
# programs run under Wine in a 64-bit prefix, where 32-bit programs run too (WoW64).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VX_MINGW_TRIPLE x86_64-w64-mingw32)
set(VX_WINEARCH win64)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake")

# What the two Windows toolchain files share. They set VX_MINGW_TRIPLE (the cross compiler's
# prefix), CMAKE_SYSTEM_PROCESSOR and VX_WINEARCH (the Wine prefix kind the tests run in).
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model, so that std::thread and std::mutex work.
set(CMAKE_C_COMPILER ${VX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each build tree has its own Wine prefix, so two trees never share a wineserver or registry.
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;--arch;${VX_WINEARCH};--prefix;${CMAKE_BINARY_DIR}/wineprefix")

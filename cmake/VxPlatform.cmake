# Sources of a folder, with the platform seam files of the other platform left out:
# Unit_win32.cpp builds only for Windows, Unit_posix.cpp only elsewhere.
function(vx_platform_sources out dir)
  file(GLOB all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(kept)
  foreach(f IN LISTS all)
    if(WIN32 AND f MATCHES "_posix\\.cpp$")
      continue()
    endif()
    if(NOT WIN32 AND f MATCHES "_win32\\.cpp$")
      continue()
    endif()
    list(APPEND kept "${f}")
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# Options for the compilers only: rc.exe takes no /W4 or /utf-8.
if(MSVC)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:/W4>)
else()
  add_compile_options(-Wall -Wextra)
endif()

if(WIN32)
  # Every Windows compiler alike (mingw-w64, MSVC, clang-cl): no min and max macros, the
  # lean windows.h, the API of Windows 7 and later.
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

if(MINGW)
  # Only system DLLs in the import tables: no libgcc, libstdc++ or winpthread DLL beside ours.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

if(MSVC OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
  # The same for the MSVC runtime: linked in (/MT, /MTd), no VCRUNTIME140 or api-ms-win-crt
  # DLL beside ours. Every program and library of a build must agree: the policy's default
  # reaches GoogleTest built from its sources too, whose cmake_minimum_required is older.
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  set(CMAKE_POLICY_DEFAULT_CMP0091 NEW)
endif()
if(MSVC)
  # The sources are UTF-8 (names in Cyrillic and CJK in the tests); cl.exe would read them in
  # the machine's ANSI code page and store narrow literals in it.
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:/utf-8>)
endif()

# Tests that start Wine themselves (bash scripts, Z: paths, a throw-away prefix whose system
# folder they change): only where the Windows build runs under the emulator. A build on
# Windows itself runs the rest of the tests natively.
if(WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(VX_TESTS_UNDER_WINE TRUE)
else()
  set(VX_TESTS_UNDER_WINE FALSE)
endif()

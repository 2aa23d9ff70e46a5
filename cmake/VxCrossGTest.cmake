# GoogleTest for the Windows build: compiled from the sources of Debian's googletest package
# with the cross compiler, giving the targets find_package(GTest) gives natively.
set(VX_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian package googletest)")
if(NOT EXISTS "${VX_GTEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources at ${VX_GTEST_SOURCE_DIR}: install the package googletest")
endif()

set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Win32 threads inside gtest; winpthreads' pthread.h would otherwise be picked up.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory("${VX_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
  if(TARGET ${t} AND NOT TARGET GTest::${t})
    add_library(GTest::${t} ALIAS ${t})
  endif()
endforeach()

# One ctest entry per test program: listing the cases at build time would start Wine once per
# program and build, and a listing that fails under Wine breaks the build instead of a test.
function(vx_register_test name)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  # Wine takes the user's locale from the environment; the tests expect the C one.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "LC_ALL=C"
    TIMEOUT 300
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
  if(name STREQUAL "vx_win32_tests")
    # It registers the extension in the tree's prefix, as VxShell_regsvr32 does.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK VxShell_registration)
  endif()
endfunction()

if(TARGET VxShell)
  include("${PROJECT_SOURCE_DIR}/shell/VxShellChecks.cmake")
endif()

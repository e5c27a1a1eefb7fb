# Tests of a Windows cross-build: GoogleTest built from Debian's sources with
# the cross compiler, and every test program run under wine, in a prefix of
# its own in the build tree.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VQ4210_WINEARCH win64)
else()
  set(VQ4210_WINEARCH win32)
endif()
set(VQ4210_WINE ${CMAKE_CURRENT_LIST_DIR}/wine.sh ${CMAKE_BINARY_DIR}/wineprefix ${VQ4210_WINEARCH})
set(CMAKE_CROSSCOMPILING_EMULATOR ${VQ4210_WINE})

# GoogleTest's own threading on Windows, and nothing of it installed.
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(gtest_disable_pthreads ON)
set(INSTALL_GTEST OFF)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The prefix is made before the first program runs, and wine's server has
# ended when the tests are over.
add_test(NAME wine_prefix COMMAND ${VQ4210_WINE} wineboot.exe --init)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)
add_test(NAME wine_stop COMMAND ${VQ4210_WINE} --stop)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# Tests of the test support itself and of the build-time constants.
pelvoria_add_test(test_build_constants SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_build_constants.cpp
  LOCK pelvoria_home)

# Tests of the test support itself and of the build-time constants.
pelvoria_add_test(test_build_constants SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_build_constants.cpp)
# The working directory of the core; the binary keeps the build-time one and writes only in
# scratch directories of its own (the stored notifications are read back with OpenSSL).
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_work_dir SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_work_dir.cpp
  LIBS OpenSSL::Crypto SHARED_HOME)
# The working directory of its own that every other test process gets.
pelvoria_add_test(test_own_home SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_own_home.cpp NO_MAIN)

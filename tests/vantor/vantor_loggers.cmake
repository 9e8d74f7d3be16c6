# Tests of vantor's log files.
pelvoria_add_test(test_vantor_loggers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vantor_loggers.cpp
  LIBS vantor_lib)
find_package(OpenSSL REQUIRED)
target_link_libraries(test_vantor_loggers PRIVATE OpenSSL::Crypto)

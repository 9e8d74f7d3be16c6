# Card-range table (Ranghi.ini in the test working directory).
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_ranghi SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ranghi.cpp
  LIBS vantor_lib OpenSSL::Crypto)

# vantor's triple-DES message ciphers, against OpenSSL as oracle.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_message_tdes SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_message_tdes.cpp
  LIBS vantor_lib OpenSSL::Crypto)

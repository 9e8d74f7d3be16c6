# Single-DES message ciphers and the hexadecimal conversion, against OpenSSL as oracle.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_message_des SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_message_des.cpp
  LIBS OpenSSL::Crypto LABELS tsan)

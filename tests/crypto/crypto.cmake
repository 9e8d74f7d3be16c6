# DES engine, block functions and their known answers; the OpenSSL oracle test.
pelvoria_add_test(test_des_known_answers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_des_known_answers.cpp)
pelvoria_add_test(test_des_engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_des_engine.cpp)

# OpenSSL is only an oracle for this test; the product does not link it.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_des_openssl SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_des_openssl.cpp
  LIBS OpenSSL::Crypto)

# DES engine, block functions and their known answers; the OpenSSL oracle test.
pelvoria_add_test(test_des_known_answers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_des_known_answers.cpp)

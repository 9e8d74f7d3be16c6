# vantor's query handlers: answer building blocks, and every query over a loopback listener.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_query_answer SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_query_answer.cpp
  LIBS vantor_lib)
pelvoria_add_test(test_query_handlers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_query_handlers.cpp
  LIBS vantor_lib OpenSSL::Crypto)

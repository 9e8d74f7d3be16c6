# vantor's query handlers: answer pieces, and every query over a loopback listener.
pelvoria_add_test(test_query_answer SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_query_answer.cpp
  LIBS vantor_lib)

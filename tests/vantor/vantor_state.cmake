# Tests of vantor's shared transaction state and its log texts.
pelvoria_add_test(test_vantor_state SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vantor_state.cpp
  LIBS vantor_lib)

# kelsid's terminal driver: the length rules of a terminal answer (pure), and the driver itself
# without a terminal.
pelvoria_add_test(test_kelsid_receive_rules
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_receive_rules.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_port232
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232.cpp LIBS kelsid_lib)

# Serial port on pseudo-terminals linked into the test device directory.
pelvoria_add_test(test_serial SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_serial.cpp LIBS util
  LOCK pelvoria_dev)

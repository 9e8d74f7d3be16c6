# The terminal driver's own link to the SSA host: the frame cipher without a host, and the
# exchanges and answers against the SSA host simulator over loopback (its own threads: the
# ThreadSanitizer build runs them).
pelvoria_add_test(test_kelsid_host_cipher
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232_host_cipher.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_host_link
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232_host_link.cpp LIBS kelsid_lib LABELS tsan)
pelvoria_add_test(test_kelsid_host_answers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232_host_answers.cpp LIBS kelsid_lib LABELS tsan)

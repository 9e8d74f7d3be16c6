# kelsid's terminal driver: the length rules of a terminal answer (pure), and the driver itself
# without a terminal.
pelvoria_add_test(test_kelsid_receive_rules
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_receive_rules.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_port232
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232.cpp LIBS kelsid_lib)
# The driver against the PIN pad emulator over loopback TCP and over pseudo-terminals linked into
# the device directory (hence the lock); the emulator runs threads of its own.
pelvoria_add_test(test_kelsid_port232_pinpad
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232_pinpad.cpp LIBS kelsid_lib
  LOCK pelvoria_dev LOCK_ONLY "*/PseudoTerminal:Port232Pinpad.*" LABELS tsan)
# The end rule of the PIN pad worker's exchange (pure).
pelvoria_add_test(test_kelsid_end_rule
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_end_rule.cpp LIBS kelsid_lib)
# The terminal driver's own link to the SSA host: the frame cipher without a host, and the
# exchanges and answers against the SSA host simulator over loopback (its own threads: the
# ThreadSanitizer build runs them).
pelvoria_add_test(test_kelsid_host_cipher
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232_host_cipher.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_host_link
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232_host_link.cpp LIBS kelsid_lib LABELS tsan)
pelvoria_add_test(test_kelsid_host_answers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232_host_answers.cpp LIBS kelsid_lib LABELS tsan)
pelvoria_add_test(test_kelsid_notification_record
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_notification_record.cpp LIBS kelsid_lib)

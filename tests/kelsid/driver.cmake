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
pelvoria_add_test(test_kelsid_terminal_hand_off
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_terminal_hand_off.cpp LIBS kelsid_lib)
# The PIN pad worker in process: the listener hands operations over, the worker runs them
# against the PIN pad emulator over loopback TCP (and once over a pseudo-terminal linked into
# the device directory, hence the lock) and notifies the SSA host simulator.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_kelsid_pinpad_worker
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pinpad_worker.cpp
  LIBS kelsid_lib OpenSSL::Crypto SQLite::SQLite3
  LOCK pelvoria_dev LOCK_ONLY "PinpadWorkerRun.APaymentRunsOverTheSerialLineThatSerialeNames"
  LABELS tsan)
# The BMP records of a VERIFONE_VX terminal: their rules (pure), and their receive, check and
# store by the driver against the PIN pad emulator over TCP and a pseudo-terminal (hence the
# lock).
pelvoria_add_test(test_kelsid_bmp_record
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bmp_record.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_port232_bmp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232_bmp.cpp LIBS kelsid_lib SQLite::SQLite3
  LOCK pelvoria_dev LOCK_ONLY "*/PseudoTerminal" LABELS tsan)
# The upload run of the stored BMP records against the SSA host simulator (its own threads).
pelvoria_add_test(test_kelsid_port232_bmp_upload
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232_bmp_upload.cpp LIBS kelsid_lib SQLite::SQLite3
  LABELS tsan)

# Castles terminals in kelsid: the CB2 frames and tag reading, the result record, receipt and
# notification record (pure), and the exchange and whole operation against the PIN pad
# emulator on a pseudo-terminal and over loopback TCP (hence the lock).
pelvoria_add_test(test_kelsid_castles_cb2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_castles_cb2.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_castles_transaction
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_castles_transaction.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_castles_exchange
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_castles_exchange.cpp LIBS kelsid_lib
  LOCK pelvoria_dev LOCK_ONLY "*/PseudoTerminal" LABELS tsan)

# kelsid's Gemalto answer parser on the emulator's answers, and the kelsid program with its PIN
# pad on the emulator in Gemalto mode over TCP, driven over its fixed port (hence the lock).
pelvoria_add_test(test_kelsid_gemalto_answer_parser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_gemalto_answer_parser.cpp LIBS kelsid_lib)
# kelsid's Ingenico-family answer parser fed with the PIN pad emulator's answers, and the reprint
# exchange against the emulator over loopback TCP and a pseudo-terminal linked into the device
# directory (hence the lock).
pelvoria_add_test(test_kelsid_answer_parser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_answer_parser_cards.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_answer_parser_totals
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_answer_parser_totals.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_reprint_exchange
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_reprint_exchange.cpp LIBS kelsid_lib
  LOCK pelvoria_dev LOCK_ONLY "*/PseudoTerminal" LABELS tsan)

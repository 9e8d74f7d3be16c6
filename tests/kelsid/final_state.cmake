# kelsid killed the moment the till reads an operation's final state, and the additional data
# of a merchant operation after a card sale: the program run as a child process against the PIN
# pad emulator and the SSA host simulator.
pelvoria_add_test(test_kelsid_notification_at_final_state
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_notification_at_final_state.cpp
  LIBS kelsid_lib OpenSSL::Crypto SQLite::SQLite3 SHARED_HOME LOCK pelvoria_home LABELS tsan)
if(TARGET kelsid)
  pelvoria_test_starts(test_kelsid_notification_at_final_state kelsid)
endif()

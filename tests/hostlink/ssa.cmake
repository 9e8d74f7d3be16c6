# SSA notification link: frames and cipher, and the exchange against the SSA host simulator.
pelvoria_add_test(test_ssa_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ssa_frame.cpp)
pelvoria_add_test(test_ssa_link SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ssa_link.cpp LABELS tsan)
pelvoria_add_test(test_ssa_factory SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ssa_factory.cpp LABELS tsan)
# Answers, store, sending and resending: they use the working directory of their process
# (Ranghi.ini, the database, the day file); the stored records are read back with OpenSSL.
pelvoria_add_test(test_ssa_answer SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ssa_answer.cpp LABELS tsan)
find_package(OpenSSL REQUIRED)
# The store's tests include two threads appending to the day file at once.
pelvoria_add_test(test_ssa_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ssa_store.cpp
  LIBS OpenSSL::Crypto LABELS tsan)
# Sending runs the host simulator on a thread of its own.
pelvoria_add_test(test_ssa_send SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ssa_send.cpp
  LIBS OpenSSL::Crypto LABELS tsan)
# The check of a stored row before its resend (rows sealed by an earlier version made with
# OpenSSL).
pelvoria_add_test(test_ssa_stored_row SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ssa_stored_row.cpp
  LIBS OpenSSL::Crypto)
# The resend of the stored rows against the simulator, some runs on a thread of their own.
pelvoria_add_test(test_notification_resend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_notification_resend.cpp LIBS OpenSSL::Crypto LABELS tsan)
# Where a row stands after each way its exchange can end; the test binary replaces the name
# lookup and the send with its own, which fail on the test's thread while a case arms them.
pelvoria_add_test(test_resend_exchange_ends
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_resend_exchange_ends.cpp LIBS OpenSSL::Crypto ${CMAKE_DL_LIBS}
  LABELS tsan)

# Tests of the test support itself (a folder of their own: every source of support/ goes into the
# support library).
pelvoria_add_test(test_bounded_thread SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bounded_thread.cpp
  LABELS tsan)
# The card-number scan of the log files, its enciphered lines checked with OpenSSL.
pelvoria_add_test(test_card_log_scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_card_log_scan.cpp
  LIBS OpenSSL::Crypto)

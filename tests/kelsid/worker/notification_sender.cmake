# kelsid's sender of the stored notifications on its own thread against the SSA host simulator.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_kelsid_notification_sender
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_notification_sender.cpp
  LIBS kelsid_lib OpenSSL::Crypto SQLite::SQLite3 LABELS tsan)

pelvoria_add_test(test_kelsid_program SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_program.cpp
  LIBS OpenSSL::Crypto SQLite::SQLite3 SHARED_HOME LOCK pelvoria_home LABELS tsan)
if(TARGET kelsid)
  pelvoria_test_starts(test_kelsid_program kelsid)
endif()
# kelsid run as a child process with its PIN pad on the emulator (over TCP, and once over a
# pseudo-terminal linked into the device directory under a name no other test links) and its
# notifications to the SSA host simulator, driven over its fixed port like a cash register.
pelvoria_add_test(test_kelsid_payments_program
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_payments_program.cpp
  LIBS kelsid_lib OpenSSL::Crypto SQLite::SQLite3 SHARED_HOME LOCK pelvoria_home LABELS tsan)
pelvoria_add_test(test_kelsid_operations_program
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_operations_program.cpp
  LIBS kelsid_lib OpenSSL::Crypto SQLite::SQLite3 SHARED_HOME LOCK pelvoria_home LABELS tsan)
# The BMP records of a VERIFONE_VX terminal received during payments and uploaded by closings.
pelvoria_add_test(test_kelsid_bmp_program
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_bmp_program.cpp
  LIBS kelsid_lib OpenSSL::Crypto SQLite::SQLite3 SHARED_HOME LOCK pelvoria_home LABELS tsan)
if(TARGET kelsid)
  pelvoria_test_starts(test_kelsid_payments_program kelsid)
  pelvoria_test_starts(test_kelsid_operations_program kelsid)
  pelvoria_test_starts(test_kelsid_bmp_program kelsid)
endif()

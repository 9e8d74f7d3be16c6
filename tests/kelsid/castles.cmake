# kelsid run as a child process with a Castles terminal on a pseudo-terminal of its own
# (ttyACM7) and its notifications to the SSA host simulator.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_kelsid_castles_program
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_castles_program.cpp
  LIBS kelsid_lib OpenSSL::Crypto SQLite::SQLite3 SHARED_HOME LOCK pelvoria_home LABELS tsan)
if(TARGET kelsid)
  pelvoria_test_starts(test_kelsid_castles_program kelsid)
endif()

# kelsid's Gemalto answer parser on the emulator's answers, and the kelsid program with its PIN
# pad on the emulator in Gemalto mode over TCP, driven over its fixed port (hence the lock).
pelvoria_add_test(test_kelsid_gemalto_answer_parser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_gemalto_answer_parser.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_gemalto_program
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_gemalto_program.cpp
  LIBS kelsid_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home)
if(TARGET kelsid)
  add_dependencies(test_kelsid_gemalto_program kelsid)
endif()

pelvoria_add_test(test_kelsid_gemalto_program
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_gemalto_program.cpp
  LIBS kelsid_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home LABELS tsan)
if(TARGET kelsid)
  pelvoria_test_starts(test_kelsid_gemalto_program kelsid)
endif()

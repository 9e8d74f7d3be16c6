pelvoria_add_test(test_vantor_program SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_program.cpp
  LIBS vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home LABELS tsan)
if(TARGET vantor)
  pelvoria_test_starts(test_vantor_program vantor)
endif()

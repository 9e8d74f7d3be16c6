# The running program against the merchant-server simulator and the PIN pad emulator.
pelvoria_add_test(test_kelsid_merchant_program
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_merchant_program.cpp
  LIBS kelsid_lib SHARED_HOME LOCK pelvoria_home LABELS tsan)
pelvoria_test_uses_regex(test_kelsid_merchant_program)
if(TARGET kelsid)
  pelvoria_test_starts(test_kelsid_merchant_program kelsid)
endif()

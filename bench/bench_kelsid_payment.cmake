# kelsid's own time per card payment against the PIN pad emulator of the tests, beside the
# emulator's answer times (a plain program printing a table). It links the tests' support
# library (the emulator), so it is built with the tests only.
if(PELVORIA_TESTS)
  add_executable(bench_kelsid_payment ${CMAKE_CURRENT_LIST_DIR}/bench_kelsid_payment.cpp)
  target_link_libraries(bench_kelsid_payment PRIVATE kelsid_lib pelvoria_testsupport)
  target_include_directories(bench_kelsid_payment PRIVATE ${CMAKE_SOURCE_DIR})
endif()

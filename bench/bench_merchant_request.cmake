# kelsid's time per fidelity-card payment against the merchant-server simulator of the tests,
# beside a bare loopback exchange of the same bytes (a plain program printing a table). It links
# the tests' support library (the simulator), so it is built with the tests only.
if(PELVORIA_TESTS)
  add_executable(bench_merchant_request ${CMAKE_CURRENT_LIST_DIR}/bench_merchant_request.cpp)
  target_link_libraries(bench_merchant_request PRIVATE kelsid_lib pelvoria_testsupport)
  target_include_directories(bench_merchant_request PRIVATE ${CMAKE_SOURCE_DIR})
endif()

# Load on the cash-register listeners of vantor and kelsid at 1, 8 and 64 clients, with the
# loggers off and with the day logs on, beside a minimal loopback server in the same run (plain
# programs printing a table; one source, built once per server).
add_executable(bench_listener ${CMAKE_CURRENT_LIST_DIR}/bench_listener.cpp)
target_link_libraries(bench_listener PRIVATE vantor_lib)
target_include_directories(bench_listener PRIVATE ${CMAKE_SOURCE_DIR})
if(TARGET kelsid_lib)
  add_executable(bench_kelsid_listener ${CMAKE_CURRENT_LIST_DIR}/bench_listener.cpp)
  target_compile_definitions(bench_kelsid_listener PRIVATE BENCH_KELSID)
  target_link_libraries(bench_kelsid_listener PRIVATE kelsid_lib)
  target_include_directories(bench_kelsid_listener PRIVATE ${CMAKE_SOURCE_DIR})
endif()

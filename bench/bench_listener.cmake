# Load on vantor's cash-register listener at 1, 8 and 64 clients, beside a minimal loopback
# server in the same run (a plain program printing a table).
add_executable(bench_listener ${CMAKE_CURRENT_LIST_DIR}/bench_listener.cpp)
target_link_libraries(bench_listener PRIVATE vantor_lib)
target_include_directories(bench_listener PRIVATE ${CMAKE_SOURCE_DIR})

# Round trip of a state query against vantor's listener, beside a loopback echo server.
add_executable(bench_query ${CMAKE_CURRENT_LIST_DIR}/bench_query.cpp)
target_link_libraries(bench_query PRIVATE vantor_lib benchmark::benchmark)
target_include_directories(bench_query PRIVATE ${CMAKE_SOURCE_DIR})

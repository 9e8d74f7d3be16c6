# DES and two-key triple-DES ECB throughput of our engine beside OpenSSL's EVP (the benchmark
# alone links OpenSSL).
find_package(OpenSSL REQUIRED)
add_executable(bench_des ${CMAKE_CURRENT_LIST_DIR}/bench_des.cpp)
target_link_libraries(bench_des PRIVATE pelvoria_core OpenSSL::Crypto benchmark::benchmark_main)

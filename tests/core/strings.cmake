# Checksums, field access, string/time/conversion functions and the owning pointers.
pelvoria_add_test(test_checksum SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_checksum.cpp)
pelvoria_add_test(test_field_csv SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_field_csv.cpp)

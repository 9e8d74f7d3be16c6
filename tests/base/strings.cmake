# Checksums, field access, string/time/conversion functions, hexadecimal text and the owning
# pointers.
pelvoria_add_test(test_checksum SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_checksum.cpp)
pelvoria_add_test(test_field_csv SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_field_csv.cpp)
pelvoria_add_test(test_funzioni SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_funzioni.cpp)
pelvoria_add_test(test_utility_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_utility_text.cpp)
pelvoria_add_test(test_field_check SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_field_check.cpp)
pelvoria_add_test(test_hex SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hex.cpp)
pelvoria_add_test(test_base64 SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_base64.cpp)
pelvoria_add_test(test_smart_ptr SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_smart_ptr.cpp)
pelvoria_add_test(test_card_mask SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_card_mask.cpp)
pelvoria_add_test(test_whole_lines SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_whole_lines.cpp)

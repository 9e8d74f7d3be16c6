# Configuration readers: key tables of the two INI files and the flat reader of the utility INI.
pelvoria_add_test(test_ini_key_tables SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ini_key_tables.cpp)
pelvoria_add_test(test_ini_flat SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ini_flat.cpp)
pelvoria_add_test(test_ini_log_lines SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ini_log_lines.cpp)

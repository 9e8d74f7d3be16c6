# Tests of the log lines, log files, formatting and console trace.
pelvoria_add_test(test_log SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_log.cpp)
pelvoria_add_test(test_process_loggers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_process_loggers.cpp)

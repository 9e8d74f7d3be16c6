# Tests of the log lines, log files, formatting and console trace.
pelvoria_add_test(test_log SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_log.cpp LABELS tsan)
pelvoria_add_test(test_process_loggers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_process_loggers.cpp)
# The enciphered lines are checked against OpenSSL, linked by this test only.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_log_cipher SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_log_cipher.cpp
  LIBS OpenSSL::Crypto)
# Lines that cannot be written whole, from threads of a child process under a file size limit.
pelvoria_add_test(test_log_append SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_log_append.cpp
  LABELS tsan)
# Texts kept on disk sealed under the log key pair, read back with OpenSSL.
pelvoria_add_test(test_sealed_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sealed_text.cpp
  LIBS OpenSSL::Crypto)

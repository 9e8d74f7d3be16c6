# kelsid's terminal-operation requests: the first terminal frames byte for byte, and the
# handlers over a loopback listener with the test in the worker's place (threaded: the
# ThreadSanitizer build runs them).
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_kelsid_request_frames
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_request_frames.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_terminal_handlers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_terminal_handlers.cpp LIBS kelsid_lib OpenSSL::Crypto
  LABELS tsan)

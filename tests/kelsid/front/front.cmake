pelvoria_add_test(test_kelsid_terminal_hand_off
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_terminal_hand_off.cpp LIBS kelsid_lib)
# kelsid's cash-register listener and queries over a loopback port (in process), and the
# program itself run as a child process in the shared working directory on its fixed port.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_kelsid_listener SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cash_listener.cpp
  LIBS kelsid_lib OpenSSL::Crypto LABELS tsan)
# Tests of kelsid's result store, its text functions and its terminal files.
# The store's tests include concurrent writers and readers: the ThreadSanitizer build runs them.
pelvoria_add_test(test_kelsid_result_store
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_result_store.cpp LIBS kelsid_lib LABELS tsan)
# kelsid's terminal-operation requests: the first terminal frames byte for byte, and the
# handlers over a loopback listener with the test in the worker's place (threaded: the
# ThreadSanitizer build runs them).
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_kelsid_request_frames
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_request_frames.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_terminal_handlers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_terminal_handlers.cpp LIBS kelsid_lib OpenSSL::Crypto
  LABELS tsan)

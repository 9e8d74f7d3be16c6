# vantor's front: listener, hand-off and worker skeleton in process, and the program itself
# run as a child process. The program works in the shared build-time working directory on its
# fixed port; the tests in process have directories of their own.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_vantor_listener SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_listener.cpp
  LIBS vantor_lib OpenSSL::Crypto LABELS tsan)
pelvoria_add_test(test_vantor_silent_connections
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_silent_connections.cpp
  LIBS vantor_lib OpenSSL::Crypto LABELS tsan)
pelvoria_add_test(test_vantor_handoff SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_handoff.cpp
  LIBS vantor_lib OpenSSL::Crypto LABELS tsan)
# vantor's query handlers: answer building blocks, and every query over a loopback listener.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_query_answer SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_query_answer.cpp
  LIBS vantor_lib)
pelvoria_add_test(test_query_handlers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_query_handlers.cpp
  LIBS vantor_lib OpenSSL::Crypto)
# vantor's submit handlers in process: the listener on an ephemeral port, a stand-in worker on
# the hand-off, the answers, the ticket rule and the log lines.
pelvoria_add_test(test_vantor_submit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_submit_handlers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_submit_log_lines.cpp
  LIBS test_submit_support vantor_lib LABELS tsan)
pelvoria_add_test(test_vantor_submit_handoff SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_submit_handoff.cpp
  LIBS test_submit_support test_loopback vantor_lib LABELS tsan)
pelvoria_add_test(test_request_check
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_request_check.cpp LIBS vantor_lib)

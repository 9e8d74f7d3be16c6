# Tests of the thread layer and of the socket layer with its listener pool.
pelvoria_add_test(test_pacc_threading SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_threading.cpp
  LABELS tsan)
pelvoria_add_test(test_pacc_socket SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_socket.cpp ${CMAKE_CURRENT_LIST_DIR}/test_socket_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_wake_signal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_pending_connections.cpp
  LIBS test_loopback LABELS tsan)

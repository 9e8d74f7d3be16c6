# The PIN pad frame of both servers.
pelvoria_add_test(test_terminal_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_terminal_frame.cpp)

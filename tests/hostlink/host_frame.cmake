# The enciphered ';' frame of the MU and VAS hosts.
pelvoria_add_test(test_host_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_host_frame.cpp)
# The framed receive loop of every host link, on loopback connections.
pelvoria_add_test(test_framed_receive SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_framed_receive.cpp
  LIBS test_loopback)

# The enciphered ';' frame of the MU and VAS hosts.
pelvoria_add_test(test_host_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_host_frame.cpp)

# The order of a resend run of the stored notifications.
pelvoria_add_test(test_resend_order SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_resend_order.cpp)

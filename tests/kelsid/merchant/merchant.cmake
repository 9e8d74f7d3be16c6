# Payments settled with the merchant server and the QR display: requests, frames and answers
# without a server.
pelvoria_add_test(test_merchant_requests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_merchant_requests.cpp LIBS kelsid_lib)
pelvoria_add_test(test_merchant_answer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_merchant_answer.cpp LIBS kelsid_lib)

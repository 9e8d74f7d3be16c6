# The receipt text for the cash register, the failure texts and the notification records of
# kelsid's terminal driver.
pelvoria_add_test(test_kelsid_receipt_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_receipt_text.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_notification_record
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_notification_record.cpp LIBS kelsid_lib)

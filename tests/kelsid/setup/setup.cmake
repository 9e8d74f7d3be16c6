# kelsid's flat reader of EMV_didazizo.ini: key finder, limits, rules of the keys, the
# notification database set-up and the terminal type.
pelvoria_add_test(test_kelsid_ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_ini.cpp
  LIBS kelsid_lib)
# The receipt text for the cash register, the failure texts and the notification records of
# kelsid's terminal driver.
pelvoria_add_test(test_kelsid_receipt_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_receipt_text.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_text.cpp
  LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_terminal_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_termid_importo.cpp LIBS kelsid_lib)

# kelsid's flat reader of EMV_didazizo.ini: key finder, limits, rules of the keys, the
# notification database set-up and the terminal type.
pelvoria_add_test(test_kelsid_ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_ini.cpp
  LIBS kelsid_lib)

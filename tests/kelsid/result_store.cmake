# Tests of kelsid's result store, its text functions and its terminal files.
# The store's tests include concurrent writers and readers: the ThreadSanitizer build runs them.
pelvoria_add_test(test_kelsid_result_store
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_result_store.cpp LIBS kelsid_lib LABELS tsan)
pelvoria_add_test(test_kelsid_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_text.cpp
  LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_terminal_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_termid_importo.cpp LIBS kelsid_lib)

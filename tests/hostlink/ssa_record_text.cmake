# Building blocks of the SSA notification records both servers' record builders share.
pelvoria_add_test(test_ssa_record_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ssa_record_text.cpp)

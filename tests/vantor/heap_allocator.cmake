# vantor's counting operator new/delete, in a binary of its own (it replaces the process-wide
# operators).
pelvoria_add_test(test_vantor_heap_allocator
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_heap_allocator.cpp ${VANTOR_ALLOCATOR_SOURCE}
  LIBS vantor_lib)

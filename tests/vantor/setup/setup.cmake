# vantor's counting operator new/delete, in a binary of its own (it replaces the process-wide
# operators).
pelvoria_add_test(test_vantor_heap_allocator
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_heap_allocator.cpp ${VANTOR_ALLOCATOR_SOURCE}
  LIBS vantor_lib LABELS tsan)
# Tests of vantor's log files.
pelvoria_add_test(test_vantor_loggers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vantor_loggers.cpp
  LIBS vantor_lib)
find_package(OpenSSL REQUIRED)
target_link_libraries(test_vantor_loggers PRIVATE OpenSSL::Crypto)
# Tests of vantor's shared transaction state and its log texts.
pelvoria_add_test(test_vantor_state SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vantor_state.cpp
  LIBS vantor_lib)

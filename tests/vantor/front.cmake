# vantor's front: listener, hand-off and worker skeleton in process, and the program itself
# run as a child process. The program works in the shared build-time working directory on its
# fixed port; the tests in process have directories of their own.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_vantor_listener SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_listener.cpp
  LIBS vantor_lib OpenSSL::Crypto LABELS tsan)
pelvoria_add_test(test_vantor_silent_connections
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_silent_connections.cpp
  LIBS vantor_lib OpenSSL::Crypto LABELS tsan)
pelvoria_add_test(test_vantor_handoff SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_handoff.cpp
  LIBS vantor_lib OpenSSL::Crypto LABELS tsan)
pelvoria_add_test(test_vantor_program SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_program.cpp
  LIBS vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home)
if(TARGET vantor)
  add_dependencies(test_vantor_program vantor)
endif()

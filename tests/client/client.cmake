# Tests of the client runtime and of the two client libraries. The runtime's tests give it a
# working directory of their own; the libraries work in the build-time working directory (their
# exported `path`) and call the fixed ports of the servers: every other binary here shares that
# directory and runs under its lock.
pelvoria_add_test(test_client_runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_client_runtime.cpp
  LIBS test_client_util pelvoria_client)

# Stand-in for a server program, copied into the working directory by the tests.
add_executable(standin_payment_server ${CMAKE_CURRENT_LIST_DIR}/standin_payment_server.cpp)
set_target_properties(standin_payment_server PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

pelvoria_add_test(test_client_exchange
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_client_exchange.cpp
  LIBS test_client_util SHARED_HOME LOCK pelvoria_home LABELS tsan)
add_dependencies(test_client_exchange vantor_client kelsid_client standin_payment_server)

pelvoria_add_test(test_client_restart
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_client_restart.cpp
  LIBS test_client_util SHARED_HOME LOCK pelvoria_home NO_MAIN LABELS tsan)
add_dependencies(test_client_restart kelsid_client standin_payment_server)

pelvoria_add_test(test_vantor_operations
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vantor_operations.cpp
  LIBS test_client_util test_live_vantor test_submit_support vantor_lib SHARED_HOME LOCK pelvoria_home LABELS tsan)
target_include_directories(test_vantor_operations PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(test_vantor_operations vantor_client)

pelvoria_add_test(test_vantor_services
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vantor_services.cpp
  LIBS test_client_util test_live_vantor test_submit_support vantor_lib SHARED_HOME LOCK pelvoria_home LABELS tsan)
target_include_directories(test_vantor_services PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(test_vantor_services vantor_client)

# Long answers of both libraries against fake servers: whole, or 1010.
pelvoria_add_test(test_whole_answers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_whole_answers.cpp
  LIBS test_client_util SHARED_HOME LOCK pelvoria_home LABELS tsan)
target_include_directories(test_whole_answers PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(test_whole_answers vantor_client kelsid_client)

# A native program's road through libvantor, the vantor program, the host simulator and the PIN
# pad emulator; its logs read deciphered with OpenSSL.
# The test links libvantor itself; nothing of the static libraries it carries is exported, so
# the library keeps its own globals.
if(TARGET vantor)
  pelvoria_add_test(test_vantor_native_road
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vantor_native_road.cpp
    LIBS vantor_client OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home LABELS tsan)
  target_include_directories(test_vantor_native_road PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(test_vantor_native_road PRIVATE -Wl,--exclude-libs,ALL)
  pelvoria_test_starts(test_vantor_native_road vantor)
  pelvoria_test_uses_regex(test_vantor_native_road)
endif()

# libkelsid's operations against fake servers on the ports of kelsid and vantor.
pelvoria_add_test(test_kelsid_operations
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_operations.cpp
  LIBS test_client_util test_live_vantor test_submit_support vantor_lib SHARED_HOME LOCK pelvoria_home LABELS tsan)
target_include_directories(test_kelsid_operations PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(test_kelsid_operations kelsid_client)

# A native program's card-payment road through libkelsid, the kelsid program and the PIN pad
# emulator on a pseudo-terminal of its own. The test links libkelsid itself; nothing of the
# static libraries it carries is exported, so the library keeps its own globals.
if(TARGET kelsid AND TARGET kelsid_client)
  pelvoria_add_test(test_kelsid_native_road
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_native_road.cpp
    LIBS kelsid_client kelsid_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home LABELS tsan)
  target_include_directories(test_kelsid_native_road PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(test_kelsid_native_road PRIVATE -Wl,--exclude-libs,ALL)
  pelvoria_test_starts(test_kelsid_native_road kelsid)
endif()

# Card numbers in the log files of both libraries, at every level.
pelvoria_add_test(test_log_masking
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_log_masking.cpp
  LIBS test_client_util SHARED_HOME LOCK pelvoria_home LABELS tsan)
target_include_directories(test_log_masking PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(test_log_masking vantor_client kelsid_client)

# Card numbers on the till's console of both libraries, and in libvantor's product-code log line.
pelvoria_add_test(test_client_console
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_client_console.cpp
  LIBS test_client_util SHARED_HOME LOCK pelvoria_home LABELS tsan)
target_include_directories(test_client_console PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(test_client_console vantor_client kelsid_client)

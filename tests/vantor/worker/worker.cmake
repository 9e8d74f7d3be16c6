# vantor's worker thread: answer checks, request bodies and parsers in process, the host
# exchange against the host simulator, and the cash-register road end to end.
pelvoria_add_test(test_worker_answers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_answers.cpp
  LIBS test_worker_fixture vantor_lib)
pelvoria_add_test(test_worker_exchange
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_exchange.cpp
  LIBS test_worker_fixture vantor_lib LABELS tsan)
pelvoria_add_test(test_worker_dispatch
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_dispatch.cpp
  LIBS test_worker_fixture vantor_lib LABELS tsan)
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_worker_road
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_road.cpp
  LIBS test_road_fixture test_worker_fixture vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home LABELS tsan)
pelvoria_test_starts(test_worker_road vantor)
pelvoria_add_test(test_worker_giftcards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_giftcards.cpp
  LIBS test_worker_fixture vantor_lib LABELS tsan)
pelvoria_add_test(test_worker_bills
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_bills.cpp
  LIBS test_worker_fixture vantor_lib LABELS tsan)
# vantor's triple-DES message ciphers, against OpenSSL as oracle.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_message_tdes SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_message_tdes.cpp
  LIBS vantor_lib OpenSSL::Crypto)

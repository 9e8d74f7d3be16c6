# vantor's worker thread: answer checks, request bodies and parsers in process, the host
# exchange against the host simulator, and the cash-register road end to end.
pelvoria_add_test(test_worker_answers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_answers.cpp ${CMAKE_CURRENT_LIST_DIR}/worker_fixture.cpp
  LIBS vantor_lib)
pelvoria_add_test(test_worker_exchange
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_exchange.cpp ${CMAKE_CURRENT_LIST_DIR}/worker_fixture.cpp
  LIBS vantor_lib)
pelvoria_add_test(test_worker_dispatch
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_dispatch.cpp ${CMAKE_CURRENT_LIST_DIR}/worker_fixture.cpp
  LIBS vantor_lib)
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_worker_road
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_road.cpp ${CMAKE_CURRENT_LIST_DIR}/road_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/worker_fixture.cpp
  LIBS vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home)
pelvoria_add_test(test_giftcard_road
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_giftcard_road.cpp ${CMAKE_CURRENT_LIST_DIR}/road_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/worker_fixture.cpp
  LIBS vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home)
pelvoria_add_test(test_giftcard_manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_giftcard_manager.cpp
  LIBS vantor_lib)
pelvoria_add_test(test_worker_giftcards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_giftcards.cpp ${CMAKE_CURRENT_LIST_DIR}/worker_fixture.cpp
  LIBS vantor_lib LABELS tsan)
pelvoria_add_test(test_voucher_road
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_voucher_road.cpp ${CMAKE_CURRENT_LIST_DIR}/road_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/worker_fixture.cpp
  LIBS vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home)
pelvoria_add_test(test_bill_road
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bill_road.cpp ${CMAKE_CURRENT_LIST_DIR}/road_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/worker_fixture.cpp
  LIBS vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home)
pelvoria_add_test(test_worker_bills
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_worker_bills.cpp ${CMAKE_CURRENT_LIST_DIR}/worker_fixture.cpp
  LIBS vantor_lib LABELS tsan)
# vantor's PIN pad layer: the message layer without a terminal (frames, checks, answers,
# receipt, records).
pelvoria_add_test(test_pos_messages
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pos_messages.cpp ${CMAKE_CURRENT_LIST_DIR}/pos_fixture.cpp
  LIBS vantor_lib)
pelvoria_test_uses_regex(test_pos_messages)
# The PIN pad channel against the PIN pad emulator over loopback TCP and a pseudo-terminal
# linked into the device directory (hence the lock); the emulator runs threads of its own.
pelvoria_add_test(test_pos_channel
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pos_channel.cpp ${CMAKE_CURRENT_LIST_DIR}/pos_fixture.cpp
  LIBS vantor_lib LOCK pelvoria_dev LOCK_ONLY "*/PseudoTerminal:PosChannelSetup.*" LABELS tsan)
# The PIN pad transaction driver in process against the PIN pad emulator (loopback TCP and a
# pseudo-terminal in the device directory, hence the lock) and the SSA host simulator.
pelvoria_add_test(test_pos_manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pos_manager.cpp ${CMAKE_CURRENT_LIST_DIR}/pos_fixture.cpp
  LIBS vantor_lib SQLite::SQLite3 LOCK pelvoria_dev
  LOCK_ONLY "PosManagerRun.PaymentOnAUsbSerialLine:PosManagerRun.SerialValueWithoutANumberOpensNothing"
  LABELS tsan)
# PagoPA notices and hybrid payments end to end: vantor as a child process on the shared working
# directory and its fixed port, the host simulator, the PIN pad emulator over loopback TCP and the
# SSA host simulator.
pelvoria_add_test(test_pagopa_road
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pagopa_road.cpp ${CMAKE_CURRENT_LIST_DIR}/road_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/worker_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/pos_fixture.cpp
  LIBS vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home)
pelvoria_test_uses_regex(test_pagopa_road)
pelvoria_add_test(test_hybrid_payment
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hybrid_payment.cpp LIBS vantor_lib)

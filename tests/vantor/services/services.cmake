pelvoria_add_test(test_giftcard_road
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_giftcard_road.cpp
  LIBS test_road_fixture test_worker_fixture vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home LABELS tsan)
pelvoria_test_starts(test_giftcard_road vantor)
pelvoria_add_test(test_giftcard_manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_giftcard_manager.cpp
  LIBS vantor_lib)
pelvoria_add_test(test_voucher_road
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_voucher_road.cpp
  LIBS test_road_fixture test_worker_fixture vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home LABELS tsan)
pelvoria_test_starts(test_voucher_road vantor)
pelvoria_add_test(test_bill_road
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bill_road.cpp
  LIBS test_road_fixture test_worker_fixture vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home LABELS tsan)
pelvoria_test_starts(test_bill_road vantor)
# PagoPA notices and hybrid payments end to end: vantor as a child process on the shared working
# directory and its fixed port, the host simulator, the PIN pad emulator over loopback TCP and the
# SSA host simulator.
pelvoria_add_test(test_pagopa_road
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pagopa_road.cpp
  LIBS test_road_fixture test_worker_fixture test_pos_fixture vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home LABELS tsan)
pelvoria_test_starts(test_pagopa_road vantor)
pelvoria_test_uses_regex(test_pagopa_road)
# The hybrid payment manager with a scripted VAS link; its card leg on the PIN pad emulator over
# loopback TCP, notified to the SSA host simulator (both run threads of their own).
pelvoria_add_test(test_hybrid_payment
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hybrid_payment.cpp
  LIBS test_pos_fixture vantor_lib LABELS tsan)
# Requests vantor refuses before any exchange, end to end against every host endpoint, the PIN
# pad emulator and the SSA host simulator.
pelvoria_add_test(test_refusal_road
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_refusal_road.cpp
  LIBS test_road_fixture test_worker_fixture test_pos_fixture vantor_lib OpenSSL::Crypto SHARED_HOME LOCK pelvoria_home LABELS tsan)
pelvoria_test_starts(test_refusal_road vantor)

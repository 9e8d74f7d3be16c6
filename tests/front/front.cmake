# The core front with parameter sets of its own (not vantor's): answers and their checksum,
# the listener's framing and table, the hand-off and its guard, the guarded state and the
# submit steps, the watch over the two threads. Ephemeral ports only; no working directory.
pelvoria_add_test(test_front SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_cash_answer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_request_listener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_request_handoff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_guarded_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_submit_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_supervisor.cpp
  LIBS test_loopback LABELS tsan)

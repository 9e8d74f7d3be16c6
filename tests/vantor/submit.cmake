# vantor's submit handlers in process: the listener on an ephemeral port, a stand-in worker on
# the hand-off, the answers, the ticket rule and the log lines.
set(SUBMIT_SUPPORT ${CMAKE_CURRENT_LIST_DIR}/submit_support.cpp)
pelvoria_add_test(test_vantor_submit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_submit_handlers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_submit_log_lines.cpp ${SUBMIT_SUPPORT}
  LIBS vantor_lib LABELS tsan)
pelvoria_add_test(test_vantor_submit_handoff SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_submit_handoff.cpp ${SUBMIT_SUPPORT}
  ${CMAKE_CURRENT_LIST_DIR}/../pacc/loopback.cpp
  LIBS vantor_lib LABELS tsan)

# vantor's PIN pad layer: the message layer without a terminal (frames, checks, answers,
# receipt, records).
pelvoria_add_test(test_pos_messages
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pos_messages.cpp
  LIBS test_pos_fixture vantor_lib)
pelvoria_test_uses_regex(test_pos_messages)
# The PIN pad channel against the PIN pad emulator over loopback TCP and a pseudo-terminal
# linked into the device directory (hence the lock); the emulator runs threads of its own.
pelvoria_add_test(test_pos_channel
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pos_channel.cpp
  LIBS test_pos_fixture vantor_lib LOCK pelvoria_dev LOCK_ONLY "*/PseudoTerminal:PosChannelSetup.*" LABELS tsan)
# The PIN pad transaction driver in process against the PIN pad emulator (loopback TCP and a
# pseudo-terminal in the device directory, hence the lock) and the SSA host simulator.
pelvoria_add_test(test_pos_manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pos_manager.cpp
  LIBS test_pos_fixture vantor_lib SQLite::SQLite3 LOCK pelvoria_dev
  LOCK_ONLY "PosManagerRun.PaymentOnAUsbSerialLine:PosManagerRun.SerialValueWithoutANumberOpensNothing"
  LABELS tsan)

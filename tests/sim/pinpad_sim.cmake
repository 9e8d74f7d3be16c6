# PIN pad emulator: its frame codec and answers, its scripts played over TCP and over a
# pseudo-terminal (linked into the device directory, hence the lock), and the command-line
# front for trying a terminal driver by hand.
pelvoria_add_test(test_pinpad_codec SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pinpad_codec.cpp)
pelvoria_add_test(test_pinpad_emulator SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pinpad_emulator.cpp
  LOCK pelvoria_dev LABELS tsan)

add_executable(pinpad_emulator ${CMAKE_CURRENT_LIST_DIR}/main/pinpad_emulator_main.cpp)
set_target_properties(pinpad_emulator PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(pinpad_emulator PRIVATE pelvoria_testsupport)

# The PIN pad worker in process: the listener hands operations over, the worker runs them
# against the PIN pad emulator over loopback TCP (and once over a pseudo-terminal linked into
# the device directory, hence the lock) and notifies the SSA host simulator.
find_package(OpenSSL REQUIRED)
pelvoria_add_test(test_kelsid_pinpad_worker
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pinpad_worker.cpp
  LIBS kelsid_lib OpenSSL::Crypto SQLite::SQLite3
  LOCK pelvoria_dev LOCK_ONLY "PinpadWorkerRun.APaymentRunsOverTheSerialLineThatSerialeNames"
  LABELS tsan)

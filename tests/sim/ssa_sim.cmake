# SSA host simulator in its merchant server role and its part-then-silence answer, driven by a
# plain socket client over loopback (its own threads: the ThreadSanitizer build runs it).
pelvoria_add_test(test_ssa_merchant_sim
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ssa_merchant_sim.cpp LABELS tsan)

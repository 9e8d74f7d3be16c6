# The BMP records of a VERIFONE_VX terminal: their rules (pure), and their receive, check and
# store by the driver against the PIN pad emulator over TCP and a pseudo-terminal (hence the
# lock).
pelvoria_add_test(test_kelsid_bmp_record
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bmp_record.cpp LIBS kelsid_lib)
pelvoria_add_test(test_kelsid_port232_bmp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232_bmp.cpp LIBS kelsid_lib SQLite::SQLite3
  LOCK pelvoria_dev LOCK_ONLY "*/PseudoTerminal" LABELS tsan)
# The upload run of the stored BMP records against the SSA host simulator (its own threads).
pelvoria_add_test(test_kelsid_port232_bmp_upload
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port232_bmp_upload.cpp LIBS kelsid_lib SQLite::SQLite3
  LABELS tsan)

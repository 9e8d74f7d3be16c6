# Database layer over SQLite: exceptions, connections, queries, tables, statements, binaries.
pelvoria_add_test(test_database SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/database_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_database_exception.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_database_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_database_busy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_database_statement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_database_binary.cpp LABELS tsan)
# The rows of the pending tables: store, read and delete shared by notifications and BMP records.
pelvoria_add_test(test_pending_rows SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pending_rows.cpp
  LIBS SQLite::SQLite3)

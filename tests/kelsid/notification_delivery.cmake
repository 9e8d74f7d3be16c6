# kelsid run as a child process delivering its stored notifications and BMP records to the SSA
# host simulator: a till on the real libkelsid while the host drops one record, and kills during
# a slow run and during a BMP upload. Only libkelsid's names are exported from the binary.
if(TARGET kelsid AND TARGET kelsid_client)
  find_package(OpenSSL REQUIRED)
  pelvoria_add_test(test_kelsid_notification_delivery
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kelsid_notification_delivery.cpp
    LIBS kelsid_client kelsid_lib OpenSSL::Crypto SQLite::SQLite3 SHARED_HOME LOCK pelvoria_home
    LABELS tsan)
  target_include_directories(test_kelsid_notification_delivery PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(test_kelsid_notification_delivery PRIVATE -Wl,--exclude-libs,ALL)
  pelvoria_test_starts(test_kelsid_notification_delivery kelsid)
endif()

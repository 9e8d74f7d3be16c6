# Host links: their string functions, the VAS and MU links against the host simulator, and the
# factories that build them from the utility INI.
pelvoria_add_test(test_server_util SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_server_util.cpp)
pelvoria_add_test(test_vas_link SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vas_link.cpp LABELS tsan)
pelvoria_add_test(test_host_sim SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_host_sim.cpp LABELS tsan)
pelvoria_add_test(test_host_link_factory
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_host_link_factory.cpp LABELS tsan)

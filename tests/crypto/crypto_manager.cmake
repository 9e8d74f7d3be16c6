# Cipher manager and working-key unwrapping.
pelvoria_add_test(test_crypto_manager SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_crypto_manager.cpp)

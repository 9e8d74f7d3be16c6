# Self-tests of the tree's own scripts.
add_test(NAME include_check_resolves_each_path_before_it_judges_it
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_check_includes.sh
    ${CMAKE_SOURCE_DIR}/scripts/check-includes.sh)
set_tests_properties(include_check_resolves_each_path_before_it_judges_it PROPERTIES TIMEOUT 120)

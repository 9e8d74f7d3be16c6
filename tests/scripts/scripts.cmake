# Self-tests of the tree's own scripts.
add_test(NAME include_check_resolves_each_path_before_it_judges_it
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_check_includes.sh
    ${CMAKE_SOURCE_DIR}/scripts/check-includes.sh)
set_tests_properties(include_check_resolves_each_path_before_it_judges_it PROPERTIES TIMEOUT 120)

add_test(NAME format_check_fails_on_an_unformatted_file_and_names_it
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_check_format.sh
    ${CMAKE_SOURCE_DIR}/scripts/check-format.sh ${CMAKE_SOURCE_DIR}/.clang-format)
set_tests_properties(format_check_fails_on_an_unformatted_file_and_names_it PROPERTIES TIMEOUT 120)

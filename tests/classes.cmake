# Run by ctest as it starts, once per suite, with e2e_python, e2e_suite,
# e2e_file, e2e_arguments and e2e_serial set (see CMakeLists.txt): one
# entry for each test class of the suite, as the suite itself lists them.
execute_process(COMMAND "${e2e_python}" "${e2e_file}" --list-classes
                OUTPUT_VARIABLE e2e_classes RESULT_VARIABLE e2e_status)
string(STRIP "${e2e_classes}" e2e_classes)
if(NOT e2e_status EQUAL 0)
  # A suite that cannot list its classes (or has none) is one entry that
  # fails and shows why.
  add_test("e2e_${e2e_suite}" "${e2e_python}" "${e2e_file}" --list-classes)
  return()
endif()
string(REPLACE "\n" ";" e2e_classes "${e2e_classes}")
foreach(e2e_class IN LISTS e2e_classes)
  set(e2e_name "e2e_${e2e_suite}.${e2e_class}")
  add_test("${e2e_name}" "${e2e_python}" "${e2e_file}" ${e2e_arguments} -v "${e2e_class}")
  # runners.ALL_SKIPPED: a class whose every test was skipped shows as skipped.
  set_tests_properties("${e2e_name}" PROPERTIES
                       SKIP_REGULAR_EXPRESSION "every test of this run was skipped")
  list(FIND e2e_serial "${e2e_class}" e2e_index)
  if(NOT e2e_index EQUAL -1)
    set_tests_properties("${e2e_name}" PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()

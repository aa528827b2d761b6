# The C++ example of examples/cpp/: a program that embeds the solver through
# sdp/solver.h, built beside the core and run as a CTest test that checks
# what it prints. Included from sdp/build.cmake once the oxsolver target exists.
add_executable(ox_example_max_eigenvalue ${CMAKE_SOURCE_DIR}/examples/cpp/max_eigenvalue.cpp)
target_link_libraries(ox_example_max_eigenvalue PRIVATE oxsolver)
set_target_properties(ox_example_max_eigenvalue PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/examples)
if(OX_TESTS)
  enable_testing()
  add_test(NAME example_cpp_max_eigenvalue COMMAND ox_example_max_eigenvalue)
  set_tests_properties(example_cpp_max_eigenvalue PROPERTIES LABELS cpp TIMEOUT 60
                       PASS_REGULAR_EXPRESSION "status solved after [0-9]+ iterations, largest eigenvalue 3\\.73205")
endif()

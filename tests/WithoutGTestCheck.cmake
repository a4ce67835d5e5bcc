# Configures a scratch build as on a machine without GoogleTest, builds mmlify there and
# converts an example: converting a file needs a compiler and CMake only.
# Variables: SOURCE (the sources), SCRATCH (the scratch build folder), GENERATOR, COMPILER.
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${SCRATCH}" -G "${GENERATOR}"
                        -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                RESULT_VARIABLE configured OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring without GoogleTest failed:\n${log}")
endif()
if(NOT log MATCHES "GoogleTest not found: tests are not built; install libgtest-dev")
  message(FATAL_ERROR "configuring without GoogleTest did not say that the tests are left out:\n${log}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${SCRATCH}" --target mmlify -j2
                RESULT_VARIABLE built OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building without GoogleTest failed:\n${log}")
endif()
execute_process(COMMAND "${SCRATCH}/mmlify" "${SOURCE}/examples/melody.mid" OUTPUT_VARIABLE text
                RESULT_VARIABLE status)
file(READ "${SOURCE}/examples/melody.mml" expected)
file(REMOVE_RECURSE "${SCRATCH}")
if(NOT status EQUAL 0 OR NOT text STREQUAL expected)
  message(FATAL_ERROR "mmlify built without GoogleTest gave status ${status} and:\n${text}")
endif()

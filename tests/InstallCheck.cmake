# Installs the build into a fresh prefix and runs the installed binary on an example.
# Variables: BUILD (the build folder), PREFIX (where to install), SOURCE (the sources).
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE installed
                OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(path bin/mmlify share/man/man1/mmlify.1.gz share/doc/mmlify/LICENSE)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "${path} was not installed")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/mmlify" "${SOURCE}/examples/melody.mid" OUTPUT_VARIABLE text
                RESULT_VARIABLE status)
file(READ "${SOURCE}/examples/melody.mml" expected)
if(NOT status EQUAL 0 OR NOT text STREQUAL expected)
  message(FATAL_ERROR "the installed mmlify gave status ${status} and:\n${text}")
endif()

# Configures SOURCE afresh into TREE with the tests off, as a packager's build does; fails when that does.
file(REMOVE_RECURSE "${TREE}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${TREE}" -G "${GENERATOR}" -DORVELLE_BUILD_TESTS=OFF
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE "${TREE}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Configuring without tests failed:\n${output}")
endif()

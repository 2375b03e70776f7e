# Configures SOURCE afresh into TREE with the tests off, as a packager's build does; fails when that does,
# or when a target there links one of ours that is not built.
file(REMOVE_RECURSE "${TREE}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${TREE}" -G "${GENERATOR}" -DORVELLE_BUILD_TESTS=OFF
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  # A target linking one of ours that this build leaves out (the test support) still configures, with
  # the name passed to the linker as a library; it would fail only when built.
  file(GLOB_RECURSE rules "${TREE}/*.ninja" "${TREE}/*link.txt")
  foreach(rule IN LISTS rules)
    file(STRINGS "${rule}" missing REGEX "-lorvelle_[A-Za-z0-9_]+")
    if(missing)
      string(REGEX MATCH "-lorvelle_[A-Za-z0-9_]+" library "${missing}")
      set(result 1)
      set(output "${rule} links ${library}, a target this build does not have")
      break()
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE "${TREE}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Configuring without tests failed:\n${output}")
endif()

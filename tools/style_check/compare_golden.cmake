# Runs PROGRAM on INPUT; compares its output with GOLDEN, or with
# EXPECT_FAILURE checks that it exits non-zero.
execute_process(COMMAND ${PROGRAM} ${INPUT}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE status)
if(EXPECT_FAILURE)
  if(status EQUAL 0)
    message(FATAL_ERROR "style_check succeeded on ${INPUT}:\n${output}")
  endif()
  return()
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "style_check failed (${status}):\n${output}")
endif()
file(READ ${GOLDEN} expected)
if(NOT output STREQUAL expected)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/style_check_actual.txt "${output}")
  message(FATAL_ERROR "output differs from ${GOLDEN}; actual output in "
          "${CMAKE_CURRENT_BINARY_DIR}/style_check_actual.txt:\n${output}")
endif()

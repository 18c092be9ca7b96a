# Runs PROGRAM on INPUT and STYLE; compares its output with GOLDEN, or with
# EXPECT_FAILURE checks that it exits non-zero.
execute_process(COMMAND ${PROGRAM} ${INPUT} ${STYLE}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE status)
if(EXPECT_FAILURE)
  if(status EQUAL 0)
    message(FATAL_ERROR "symbol_dump succeeded on ${INPUT}:\n${output}")
  endif()
  return()
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "symbol_dump failed (${status}):\n${output}")
endif()
file(READ ${GOLDEN} expected)
if(NOT output STREQUAL expected)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/symbol_dump_actual.json "${output}")
  message(FATAL_ERROR "output differs from ${GOLDEN}; actual output in "
          "${CMAKE_CURRENT_BINARY_DIR}/symbol_dump_actual.json:\n${output}")
endif()

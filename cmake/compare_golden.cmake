# Runs PROGRAM on INPUT (and STYLE, when given); compares its output with
# GOLDEN, or with EXPECT_FAILURE checks that it exits non-zero.
get_filename_component(name ${PROGRAM} NAME_WE)
# A program that is not there would pass an expected failure.
if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "${PROGRAM} is not built")
endif()
execute_process(COMMAND ${PROGRAM} ${INPUT} ${STYLE}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE status)
if(EXPECT_FAILURE)
  if(status EQUAL 0)
    message(FATAL_ERROR "${name} succeeded on ${INPUT}:\n${output}")
  endif()
  return()
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${name} failed (${status}):\n${output}")
endif()
file(READ ${GOLDEN} expected)
if(NOT output STREQUAL expected)
  get_filename_component(extension ${GOLDEN} LAST_EXT)
  set(actual ${CMAKE_CURRENT_BINARY_DIR}/${name}_actual${extension})
  file(WRITE ${actual} "${output}")
  message(FATAL_ERROR "output differs from ${GOLDEN}; actual output in ${actual}:\n${output}")
endif()

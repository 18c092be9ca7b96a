# Build helpers shared by every subsystem.
#
#   qov_add_subdirs()                adds each direct subfolder that has a CMakeLists.txt
#   qov_library(NAME t SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [NO_QOVGL])
#                                    a static, position-independent part library;
#                                    unless NO_QOVGL it is linked whole into `qovgl`
#   qov_test(NAME t LABEL l SOURCES ... [LIBS ...] [GL] [RESOURCE_LOCK name])
#                                    a GoogleTest program under CTest; GL tests run
#                                    under Xvfb on Mesa's software renderer; tests
#                                    that name the same lock never run at once
#   qov_finish_qovgl()               builds the shared library from the parts

function(qov_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

function(qov_library)
  cmake_parse_arguments(A "NO_QOVGL" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${A_NAME} PRIVATE QOV_BUILDING_QOVGL)
  if(A_DEPS)
    target_link_libraries(${A_NAME} PUBLIC ${A_DEPS})
  endif()
  if(A_PRIVATE_DEPS)
    target_link_libraries(${A_NAME} PRIVATE ${A_PRIVATE_DEPS})
  endif()
  if(NOT A_NO_QOVGL)
    set_property(GLOBAL APPEND PROPERTY QOVGL_PARTS ${A_NAME})
  endif()
endfunction()

function(qov_finish_qovgl)
  get_property(parts GLOBAL PROPERTY QOVGL_PARTS)
  add_library(qovgl SHARED ${PROJECT_SOURCE_DIR}/engine/base/qovgl_version.cpp)
  target_include_directories(qovgl PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(qovgl PRIVATE QOV_BUILDING_QOVGL)
  # The library is made of every part's object files (so nothing is dropped
  # the way a plain static link would drop it); linking the parts as well
  # brings in their outside dependencies and pulls in no second copy.
  foreach(part ${parts})
    target_sources(qovgl PRIVATE $<TARGET_OBJECTS:${part}>)
  endforeach()
  if(parts)
    target_link_libraries(qovgl PRIVATE ${parts})
  endif()
  target_link_options(qovgl PRIVATE -Wl,--no-undefined)
endfunction()

set(QOV_GL_TEST_RUNNER ${PROJECT_SOURCE_DIR}/scripts/run-gl-test.sh)

function(qov_test)
  cmake_parse_arguments(A "GL" "NAME;LABEL;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${A_NAME} PRIVATE
    QOV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QOV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  if(A_GL)
    add_test(NAME ${A_NAME} COMMAND ${QOV_GL_TEST_RUNNER} $<TARGET_FILE:${A_NAME}>)
    set_tests_properties(${A_NAME} PROPERTIES LABELS "gl;${A_LABEL}" TIMEOUT 300)
    if(A_RESOURCE_LOCK)
      set_tests_properties(${A_NAME} PROPERTIES RESOURCE_LOCK ${A_RESOURCE_LOCK})
    endif()
  else()
    set(lock)
    if(A_RESOURCE_LOCK)
      set(lock RESOURCE_LOCK ${A_RESOURCE_LOCK})
    endif()
    gtest_discover_tests(${A_NAME}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${A_LABEL}" TIMEOUT 300
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOV_TEST_DATA_DIR=${PROJECT_SOURCE_DIR}/tests/data"
                 ${lock})
  endif()
endfunction()

# Build helpers shared by every subsystem.
#
#   qov_add_subdirs()                adds each direct subfolder that has a CMakeLists.txt
#   qov_library(NAME t SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [NO_QOVGL])
#                                    a static, position-independent part library;
#                                    unless NO_QOVGL it is linked whole into `qovgl`
#   qov_test(NAME t LABEL l SOURCES ... [LIBS ...] [GL] [WHOLE] [RESOURCE_LOCK name]
#            [TIMEOUT s] [ENVIRONMENT VAR=value ...])
#                                    a GoogleTest program under CTest, each case a
#                                    test of its own (WHOLE: the program is one test
#                                    named t, for cases that share a costly fixture);
#                                    GL tests run under Xvfb on Mesa's software
#                                    renderer; tests that name the same lock never
#                                    run at once
#   qov_finish_qovgl()               builds the shared library from the parts
#   qov_test_needs(TEST t [TARGETS ...])
#                                    a test added with add_test runs these programs
#                                    (call after its LABELS are set; without
#                                    TARGETS it registers the test's labels only)
#   qov_finish_label_tests()         target `label_tests`: every program the tests
#                                    whose labels match QOV_TEST_LABELS need
#   qov_write_part_manifest(FILE)    writes FILE (JSON): every library and program
#                                    of engine/, qtapi/, app/, tides/, launcher/ and
#                                    tests/ with its folder, sources, links (its own
#                                    and those it hands on) and include folders in
#                                    the tree, which the layering check
#                                    (tools/layer_check) reads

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
  target_link_options(qovgl PRIVATE -Wl,--no-undefined
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/qovgl.map)
  set_property(TARGET qovgl APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/qovgl.map)
endfunction()

set(QOV_GL_TEST_RUNNER ${PROJECT_SOURCE_DIR}/scripts/run-gl-test.sh)

# A test program. MAIN core|widgets|gui gives it the one test main of
# tests/support/test_main.cpp with a Qt application of that kind (widgets
# offscreen unless GL); MAIN_OPTIONS add to it: OWN_HOME (a home folder of
# its own), STORAGE_ROOT (a fresh storage root), QT_RACES or NETWORK_RACES
# (the thread sanitizer's reports inside Qt Core, or Qt Core, Qt Network and
# GLib, left out). Without MAIN, GoogleTest's own main runs it.
function(qov_test)
  cmake_parse_arguments(A "GL;WHOLE" "NAME;LABEL;RESOURCE_LOCK;MAIN;TIMEOUT" "SOURCES;LIBS;MAIN_OPTIONS;ENVIRONMENT"
                        ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  if(A_MAIN)
    _qov_test_main(${A_NAME} "${A_MAIN}" "${A_GL}" "${A_MAIN_OPTIONS}")
  endif()
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${A_NAME} PRIVATE
    QOV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QOV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  set(labels "${A_LABEL}")
  set(environment "QOV_TEST_DATA_DIR=${PROJECT_SOURCE_DIR}/tests/data")
  if(A_GL)
    set(labels "gl;${A_LABEL}")
    # The runner starts an X server of its own for the program, also for the
    # listing of its cases.
    set_property(TARGET ${A_NAME} PROPERTY CROSSCOMPILING_EMULATOR ${QOV_GL_TEST_RUNNER})
  else()
    list(APPEND environment "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND environment ${A_ENVIRONMENT})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  _qov_label_targets("${labels}" ${A_NAME})
  set(lock)
  if(A_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  if(A_WHOLE)
    if(A_GL)
      add_test(NAME ${A_NAME} COMMAND ${QOV_GL_TEST_RUNNER} $<TARGET_FILE:${A_NAME}>)
    else()
      add_test(NAME ${A_NAME} COMMAND ${A_NAME})
    endif()
    set_tests_properties(${A_NAME} PROPERTIES LABELS "${labels}" TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${environment}"
                         ${lock})
  else()
    gtest_discover_tests(${A_NAME}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_LIST ${A_NAME}_TESTS
      PROPERTIES TIMEOUT ${A_TIMEOUT} ${lock})
    # The discovered tests' list-valued properties: set by a file of our own
    # that CTest reads after the listing (the discovery's property list
    # cannot carry a list inside it).
    set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_properties.cmake)
    file(WRITE ${properties_file}
      "foreach(test IN LISTS ${A_NAME}_TESTS)\n"
      "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\" ENVIRONMENT \"${environment}\")\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
  endif()
endfunction()

function(_qov_test_main target kind gl options)
  set(apps core widgets gui)
  list(FIND apps "${kind}" app)
  if(app LESS 0)
    message(FATAL_ERROR "qov_test ${target}: MAIN is one of ${apps}, not \"${kind}\"")
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  target_compile_definitions(${target} PRIVATE QOV_TEST_MAIN_APP=${app})
  if(app GREATER 0 AND NOT gl)
    target_compile_definitions(${target} PRIVATE QOV_TEST_MAIN_OFFSCREEN)
  endif()
  foreach(option IN LISTS options)
    if(option STREQUAL "OWN_HOME")
      target_compile_definitions(${target} PRIVATE QOV_TEST_MAIN_OWN_HOME)
    elseif(option STREQUAL "STORAGE_ROOT")
      target_compile_definitions(${target} PRIVATE QOV_TEST_MAIN_STORAGE_ROOT)
    elseif(option STREQUAL "QT_RACES")
      target_compile_definitions(${target} PRIVATE QOV_TEST_MAIN_TSAN=1)
    elseif(option STREQUAL "NETWORK_RACES")
      target_compile_definitions(${target} PRIVATE QOV_TEST_MAIN_TSAN=2)
    else()
      message(FATAL_ERROR "qov_test ${target}: unknown MAIN_OPTIONS entry ${option}")
    endif()
  endforeach()
  if(app EQUAL 1)
    target_link_libraries(${target} PRIVATE Qt5::Widgets)
  elseif(app EQUAL 2)
    target_link_libraries(${target} PRIVATE Qt5::Gui)
  else()
    target_link_libraries(${target} PRIVATE Qt5::Core)
  endif()
endfunction()

# A run of some labels (scripts/test.sh -L REGEX) builds only the programs
# their tests run: each label keeps the list of its test programs, and the
# programs those reach through `$<TARGET_FILE:...>` in their compile
# definitions come along. A test made with add_test names what it runs with
# qov_test_needs; one that does not finds its program missing in a fresh
# build folder and fails, it is not skipped.
function(_qov_label_targets labels)
  foreach(label IN LISTS labels)
    set_property(GLOBAL APPEND PROPERTY QOV_TEST_LABEL_NAMES ${label})
    set_property(GLOBAL APPEND PROPERTY QOV_TEST_LABEL_TARGETS_${label} ${ARGN})
  endforeach()
endfunction()

function(qov_test_needs)
  cmake_parse_arguments(A "" "TEST" "TARGETS" ${ARGN})
  get_test_property(${A_TEST} LABELS labels)
  if(NOT labels)
    message(FATAL_ERROR "qov_test_needs: test ${A_TEST} has no labels yet")
  endif()
  _qov_label_targets("${labels}" ${A_TARGETS})
endfunction()

set(QOV_TEST_LABELS "" CACHE STRING
    "Label regular expression (as ctest -L takes it) whose programs target label_tests builds")

function(qov_finish_label_tests)
  add_custom_target(label_tests)
  if(QOV_TEST_LABELS STREQUAL "")
    return()
  endif()
  get_property(labels GLOBAL PROPERTY QOV_TEST_LABEL_NAMES)
  list(REMOVE_DUPLICATES labels)
  set(programs)
  set(matched FALSE)
  foreach(label IN LISTS labels)
    if(label MATCHES "${QOV_TEST_LABELS}")
      set(matched TRUE)
      get_property(targets GLOBAL PROPERTY QOV_TEST_LABEL_TARGETS_${label})
      list(APPEND programs ${targets})
    endif()
  endforeach()
  if(NOT matched)
    message(FATAL_ERROR "No test label matches \"${QOV_TEST_LABELS}\"; labels: ${labels}")
  endif()
  # A label whose tests run no program of ours (the layering check) builds nothing.
  if(NOT programs)
    return()
  endif()
  list(REMOVE_DUPLICATES programs)
  foreach(program IN LISTS programs)
    add_dependencies(label_tests ${program})
    get_target_property(definitions ${program} COMPILE_DEFINITIONS)
    if(definitions)
      string(REGEX MATCHALL "\\$<TARGET_FILE:[^>]+>" uses "${definitions}")
      foreach(use IN LISTS uses)
        string(REGEX REPLACE "^\\$<TARGET_FILE:([^>]+)>$" "\\1" used "${use}")
        add_dependencies(label_tests ${used})
      endforeach()
    endif()
  endforeach()
endfunction()

function(_qov_json_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(_qov_manifest_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _qov_manifest_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The folders of a target's include-folder list that lie inside the tree,
# relative to it ("" for the tree's own top), as JSON strings.
function(_qov_manifest_folders out folders)
  set(items)
  foreach(folder IN LISTS folders)
    if(folder MATCHES "^\\$<BUILD_INTERFACE:(.*)>$")
      set(folder "${CMAKE_MATCH_1}")
    endif()
    if(folder MATCHES "\\$<" OR NOT IS_ABSOLUTE "${folder}")
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${folder})
    if(rel MATCHES "^\\.\\.")
      continue()
    endif()
    _qov_json_string(item "${rel}")
    list(APPEND items ${item})
  endforeach()
  list(REMOVE_DUPLICATES items)
  list(JOIN items ", " text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The targets a link list names, aliases resolved, as JSON strings; a
# link-only entry ($<LINK_ONLY:x>, what a static library's private links
# leave in its interface) counts as x.
function(_qov_manifest_links out links)
  set(items)
  foreach(link IN LISTS links)
    if(link MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
      set(link "${CMAKE_MATCH_1}")
    endif()
    if(TARGET ${link})
      get_target_property(aliased ${link} ALIASED_TARGET)
      if(aliased)
        set(link ${aliased})
      endif()
    endif()
    _qov_json_string(item ${link})
    list(APPEND items ${item})
  endforeach()
  list(REMOVE_DUPLICATES items)
  list(JOIN items ", " text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(qov_write_part_manifest file)
  set(entries)
  foreach(area engine qtapi app tides launcher tests)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${area}/CMakeLists.txt
       OR (area STREQUAL "tests" AND NOT QOV_BUILD_TESTS))
      continue()
    endif()
    _qov_manifest_targets(${PROJECT_SOURCE_DIR}/${area} targets)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      get_target_property(dir ${target} SOURCE_DIR)
      file(RELATIVE_PATH rel_dir ${PROJECT_SOURCE_DIR} ${dir})
      get_target_property(sources ${target} SOURCES)
      set(source_items)
      if(sources)
        foreach(source IN LISTS sources)
          if(source MATCHES "\\$<")
            continue()
          endif()
          if(NOT IS_ABSOLUTE ${source})
            set(source ${dir}/${source})
          endif()
          file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
          _qov_json_string(item ${source})
          list(APPEND source_items ${item})
        endforeach()
      endif()
      # Both link lists: what the target links itself and what it hands on
      # (an INTERFACE link is in the second only).
      set(links)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(own_links ${target} LINK_LIBRARIES)
        if(own_links)
          list(APPEND links ${own_links})
        endif()
      endif()
      get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
      if(interface_links)
        list(APPEND links ${interface_links})
      endif()
      _qov_manifest_links(link_text "${links}")
      set(folders)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(own_folders ${target} INCLUDE_DIRECTORIES)
        if(own_folders)
          list(APPEND folders ${own_folders})
        endif()
      endif()
      get_target_property(interface_folders ${target} INTERFACE_INCLUDE_DIRECTORIES)
      _qov_manifest_folders(folder_text "${folders}")
      _qov_manifest_folders(interface_folder_text "${interface_folders}")
      # The names a test's sources are compiled with (QOV_TEST_MAIN_STORAGE_ROOT
      # brings an include of the storage root into the shared test main).
      set(definition_items)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(definitions ${target} COMPILE_DEFINITIONS)
        if(definitions)
          foreach(definition IN LISTS definitions)
            if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)")
              _qov_json_string(item ${CMAKE_MATCH_1})
              list(APPEND definition_items ${item})
            endif()
          endforeach()
        endif()
      endif()
      list(JOIN definition_items ", " definition_text)
      list(JOIN source_items ", " source_text)
      _qov_json_string(name ${target})
      _qov_json_string(type_text ${type})
      _qov_json_string(dir_text ${rel_dir})
      list(APPEND entries "    {\"name\": ${name}, \"type\": ${type_text}, \"folder\": ${dir_text},\n     \"sources\": [${source_text}],\n     \"links\": [${link_text}],\n     \"include_dirs\": [${folder_text}],\n     \"interface_include_dirs\": [${interface_folder_text}],\n     \"definitions\": [${definition_text}]}")
    endforeach()
  endforeach()
  list(JOIN entries ",\n" body)
  file(CONFIGURE OUTPUT ${file} CONTENT "{\"targets\": [\n${body}\n]}\n" @ONLY)
endfunction()

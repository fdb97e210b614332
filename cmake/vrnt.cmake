# Helpers shared by the module CMake files. Sources are listed by name, so that
# a new file goes into the target that its CMakeLists.txt names.

# vrnt_module(NAME SOURCES ... [LIBS ...]): a static library of the listed
# sources. The repository root and the generated headers are on its PUBLIC
# include path, so that whatever links it inherits them.
function(vrnt_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT M_SOURCES)
    message(FATAL_ERROR "vrnt_module(${name}): list its SOURCES")
  endif()
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${VRNT_GENERATED})
  target_link_libraries(${name} PUBLIC ${M_LIBS})
endfunction()

# vrnt_gtest(NAME SOURCES ... [LIBS ...] [PROPERTIES ...]): a GoogleTest
# executable whose cases ctest discovers and runs under Wine. Its include path
# comes from the libraries it links.
function(vrnt_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "vrnt_gtest(${name}): list its SOURCES")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 180 DISCOVERY_MODE PRE_TEST
                       PROPERTIES TIMEOUT 300 ${T_PROPERTIES})
endfunction()

# vrnt_python_tests([LOCK name] [TIMEOUT s]): each test_*.py of the current
# folder becomes one ctest test, run with python3 against this build tree.
# Tests that use the desktop or the update port share a lock, so they run one
# at a time while unit tests run beside them.
function(vrnt_python_tests)
  cmake_parse_arguments(P "" "TIMEOUT" "LOCKS;DEPENDS" ${ARGN})
  if(NOT P_TIMEOUT)
    set(P_TIMEOUT 600)
  endif()
  if(NOT P_LOCKS)
    set(P_LOCKS desktop)
  endif()
  # The port of UPDATE_HOST ("host:port", 80 without one) is where the tests
  # serve the update.
  set(update_port 80)
  if(UPDATE_HOST MATCHES ":([0-9]+)$")
    set(update_port ${CMAKE_MATCH_1})
  endif()
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.py)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(script ${scripts})
    get_filename_component(stem ${script} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    add_test(NAME ${folder}.${stem} COMMAND python3 ${script})
    set_tests_properties(${folder}.${stem} PROPERTIES
      TIMEOUT ${P_TIMEOUT}
      RESOURCE_LOCK "${P_LOCKS}"
      ENVIRONMENT "VRNT_BUILD_DIR=${CMAKE_BINARY_DIR};VRNT_UPDATE_PORT=${update_port};PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/harness;PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endfunction()

# One library per layer of src/. Every .cpp under the layer's folder belongs to it, except files
# ending in "_main.cpp", which are the thin entry points of executables. A layer without sources yet
# is an interface library, so its dependents can already name it.
#
#   tarnlight_layer(records LIBS nlohmann_json::nlohmann_json)
#   tarnlight_layer(foundation QT DEPS records platform)
function(tarnlight_layer name)
  cmake_parse_arguments(L "QT" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  set(target tl_${name})
  set(deps)
  foreach(dep IN LISTS L_DEPS)
    list(APPEND deps tl_${dep})
  endforeach()

  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()

  if(has_cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${deps} ${L_LIBS})
    target_compile_definitions(${target} PUBLIC TARNLIGHT_BUILD_NUMBER=${TARNLIGHT_BUILD_NUMBER}
      TARNLIGHT_VERSION="${PROJECT_VERSION}")
    if(L_QT)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
      target_link_libraries(${target} PUBLIC tl_qt)
      tarnlight_precompile(${target} QT)
    else()
      tarnlight_precompile(${target} JSON)
    endif()
    tarnlight_unity(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${deps} ${L_LIBS})
    if(L_QT)
      target_link_libraries(${target} INTERFACE tl_qt)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY TARNLIGHT_LAYERS ${name})
  set_property(GLOBAL PROPERTY TARNLIGHT_LAYER_QT_${name} ${L_QT})
endfunction()

# One test program per layer: every .cpp in tests/<layer>/, linked against the layer. Qt layers get a
# main that creates an offscreen QApplication first.
function(tarnlight_layer_tests name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  get_property(is_qt GLOBAL PROPERTY TARNLIGHT_LAYER_QT_${name})
  set(target ${name}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE tl_${name} tl_testsupport GTest::gmock)
  if(is_qt)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE tl_testsupport_qt)
    tarnlight_test_precompile(${target} QT)
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
    tarnlight_test_precompile(${target})
  endif()
  tarnlight_test_code(${target})
  tarnlight_unity(${target})
  # One CTest entry per program: starting a Qt program costs far more than most of its tests, so each
  # program runs its whole suite in one process. Tests of the FreshProcess suite need a process in which
  # nothing ran before them; each gets its own entry (tarnlight_fresh_process_test). So do the cases of
  # a table instantiated as OwnProcess, which are long enough to pay for a process each and then run
  # side by side (tarnlight_own_process_cases).
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1 --gtest_filter=-FreshProcess.*:OwnProcess/*)
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900)
endfunction()

# Runs FreshProcess.<test> of the layer's test program alone, in a process of its own.
function(tarnlight_fresh_process_test layer test)
  set(target ${layer}_tests)
  add_test(NAME ${target}_${test} COMMAND ${target} --gtest_brief=1 --gtest_filter=FreshProcess.${test})
  set_tests_properties(${target}_${test} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()

# Runs each case OwnProcess/<suite>.<test>/<case> of the layer's test program in a process of its own.
function(tarnlight_own_process_cases layer suite test)
  set(target ${layer}_tests)
  foreach(name IN LISTS ARGN)
    add_test(NAME ${target}_${suite}_${name} COMMAND ${target} --gtest_brief=1
      --gtest_filter=OwnProcess/${suite}.${test}/${name})
    set_tests_properties(${target}_${suite}_${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
  endforeach()
endfunction()

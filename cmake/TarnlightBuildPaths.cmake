# The built programs and the folders the tests and benchmarks read or write, as macros of one generated
# header, "BuildPaths.h", that only the sources using them include. On the compile line these absolute
# paths made every source of the program miss the compiler cache in a clone in another folder.
add_library(tl_build_paths INTERFACE)
target_include_directories(tl_build_paths INTERFACE ${PROJECT_BINARY_DIR}/generated)

function(tarnlight_write_build_paths)
  set(lines "// Made by CMake for this build tree.\n#pragma once\n")
  macro(path name value)
    string(APPEND lines "#define ${name} \"${value}\"\n")
  endmacro()
  path(TARNLIGHT_SAMPLES_DIR "${TARNLIGHT_SAMPLES_DIR}")
  path(TARNLIGHT_DEFAULT_SAMPLES_DIR "${TARNLIGHT_SAMPLES_DIR}")
  path(TARNLIGHT_SOURCE_DIR "${PROJECT_SOURCE_DIR}/src")
  path(TARNLIGHT_ARTEFACT_DIR "${PROJECT_BINARY_DIR}/artefacts")
  path(TARNLIGHT_GOLDEN_DIR "${PROJECT_SOURCE_DIR}/tests/cat/golden")
  path(TARNLIGHT_HOOK_SCRIPTS_DIR "${PROJECT_BINARY_DIR}/share/tarnlight/hooks")
  foreach(pair tarnlight:TARNLIGHT_APP brightmoor-hook:TARNLIGHT_HOOK_PROGRAM brightmoor-hook:TARNLIGHT_HOOK
      tarnlight-statusline:TARNLIGHT_STATUSLINE_PROGRAM tarnlight-agent-config:TARNLIGHT_AGENT_CONFIG_PROGRAM
      fake_codex:TARNLIGHT_FAKE_CODEX drop_target:TARNLIGHT_DROP_TARGET)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 program)
    list(GET pair 1 name)
    if(TARGET ${program})
      path(${name} "$<TARGET_FILE:${program}>")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/generated/BuildPaths.h CONTENT "${lines}")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tarnlight_write_build_paths)

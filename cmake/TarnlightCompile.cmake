# How the tree is compiled cheaply: the compiler cache, precompiled headers and the optimisation of test
# code. Measured on a fresh build, test sources were more than half of all compile time, nearly all of it
# code generation at -O2, and every Qt source spent two to four seconds reading the same Qt headers.

# The compiler cache, set up here rather than in a script, so a build started by hand hits it too.
# Paths are taken relative to the checkout, so a fresh clone in another folder hits the same entries.
# Precompiled headers need the sloppiness: the cache cannot see macros or __TIME__ through them, and
# the header is always newer than the compile that first uses it.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# Every program links the whole tree below it; mold links them several times faster than ld.bfd, and a
# build from a warm cache is mostly links.
find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
endif()

# The headers nearly every source of a layer reads. A precompiled header only pays for sources that
# read most of it: a layer or test program has many sources, a benchmark one, so the benchmarks of one
# layer share a single header. CMake adds -Winvalid-pch: a header the compiler cannot use says so.
set(TARNLIGHT_PCH_STD <algorithm> <array> <cmath> <cstdint> <functional> <map> <memory> <optional> <set>
  <string> <string_view> <unordered_map> <utility> <vector>)
set(TARNLIGHT_PCH_QT <QByteArray> <QColor> <QDateTime> <QFont> <QHash> <QImage> <QObject> <QPainter>
  <QPainterPath> <QPointer> <QString> <QStringList> <QTimer> <QWidget>)
set(TARNLIGHT_PCH_JSON <nlohmann/json.hpp>)
set(TARNLIGHT_PCH_TEST <gtest/gtest.h>)
set(TARNLIGHT_PCH_MOCK <gmock/gmock.h>)

# tarnlight_precompile(target [QT] [JSON] [TEST] [MOCK]): the standard headers and the groups named.
function(tarnlight_precompile target)
  cmake_parse_arguments(P "QT;JSON;TEST;MOCK" "" "" ${ARGN})
  set(headers ${TARNLIGHT_PCH_STD})
  foreach(group QT JSON TEST MOCK)
    if(P_${group})
      list(APPEND headers ${TARNLIGHT_PCH_${group}})
    endif()
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# tarnlight_precompile_shared(target key [groups]): as tarnlight_precompile, but targets that compile
# alike share one header under `key`: the first target of the key makes it, the others reuse it.
function(tarnlight_precompile_shared target key)
  get_property(first GLOBAL PROPERTY TARNLIGHT_PCH_OWNER_${key})
  if(first)
    target_precompile_headers(${target} REUSE_FROM ${first})
  else()
    set_property(GLOBAL PROPERTY TARNLIGHT_PCH_OWNER_${key} ${target})
    tarnlight_precompile(${target} ${ARGN})
  endif()
endfunction()

# Test programs compile alike (tarnlight_test_code, the same Qt modules), so the Qt ones share one
# precompiled header and the others another.
function(tarnlight_test_precompile target)
  cmake_parse_arguments(P "QT" "" "" ${ARGN})
  if(P_QT)
    tarnlight_precompile_shared(${target} tests_qt QT TEST MOCK)
  else()
    tarnlight_precompile_shared(${target} tests JSON TEST MOCK)
  endif()
endfunction()

# Test code runs once per test and is not what the tests measure; compiled without optimisation and
# with line tables only (a failure's backtrace still names file and line) it builds in about half the
# time. The code under test keeps the build's own optimisation and debug information.
function(tarnlight_test_code target)
  target_compile_options(${target} PRIVATE -O0 -g1)
endfunction()

# Sources compiled in batches: a batch reads the headers its sources share and instantiates their
# templates once. Measured on eight settings sources, a batch took 0.6 of the time of its sources one by
# one at -O2, and eight of their tests 0.4 at -O0. The batch files include their sources by a path
# relative to themselves, so two checkouts make the same files and share the compiler cache. A source
# that includes its own moc output, or has SKIP_UNITY_BUILD_INCLUSION set, is compiled alone.
set(TARNLIGHT_UNITY_BATCH 8 CACHE STRING "Sources compiled together in one unit (1: each alone)")

# tarnlight_unity(target): batches the target's sources once its folder has added all of them.
function(tarnlight_unity target)
  if(TARNLIGHT_UNITY_BATCH GREATER 1)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _tarnlight_unity_batches ${target})")
  endif()
endfunction()

function(_tarnlight_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(unit_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_units)
  set(kept)
  set(batch)
  set(units)
  foreach(src IN LISTS sources)
    if(NOT IS_ABSOLUTE "${src}")
      set(src ${source_dir}/${src})
    endif()
    set(alone FALSE)
    if(NOT src MATCHES "\\.cpp$")
      set(alone TRUE)
    else()
      get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
      file(STRINGS ${src} own_moc REGEX "#include \"(moc_)?[^\"]*\\.(moc|cpp)\"")
      if(skip OR own_moc)
        set(alone TRUE)
      endif()
    endif()
    if(alone)
      list(APPEND kept ${src})
      continue()
    endif()
    list(APPEND batch ${src})
    list(LENGTH batch n)
    if(n EQUAL TARNLIGHT_UNITY_BATCH)
      _tarnlight_unity_write(${unit_dir} units batch)
    endif()
  endforeach()
  if(batch)
    _tarnlight_unity_write(${unit_dir} units batch)
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${units})
endfunction()

macro(_tarnlight_unity_write unit_dir units_var batch_var)
  list(LENGTH ${units_var} _index)
  set(_content "// Generated by the build: these sources compile as one unit.\n")
  foreach(_src IN LISTS ${batch_var})
    file(RELATIVE_PATH _rel ${unit_dir} ${_src})
    string(APPEND _content "#include \"${_rel}\"\n")
  endforeach()
  set(_unit ${unit_dir}/unit_${_index}.cpp)
  file(CONFIGURE OUTPUT ${_unit} CONTENT "${_content}")
  list(APPEND ${units_var} ${_unit})
  set(${batch_var})
endmacro()

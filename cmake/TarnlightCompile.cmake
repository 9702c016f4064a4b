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

# Test code runs once per test and is not what the tests measure; compiled without optimisation and
# with line tables only (a failure's backtrace still names file and line) it builds in about half the
# time. The code under test keeps the build's own optimisation and debug information.
function(tarnlight_test_code target)
  target_compile_options(${target} PRIVATE -O0 -g1)
endfunction()

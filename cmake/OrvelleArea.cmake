# orvelle_area(<name> [GUI_TESTS] [DEPENDS <targets>...] [TEST_DEPENDS <targets>...] [TEST_LABELS <labels>...]
#              [EXCLUDE <regex on the path relative to the folder>...])
#
# Declares the static library orvelle_<name> from every .cpp below the calling folder (tests excluded),
# and, when there are *_test.cpp files, the test executable <name>_tests registered with CTest.
# Files under a testsupport/ folder go to the test executable too. GUI_TESTS gives the tests a QApplication instead of a QCoreApplication.
function(orvelle_area name)
  cmake_parse_arguments(A "GUI_TESTS" "" "DEPENDS;TEST_DEPENDS;TEST_LABELS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(lib_sources)
  set(test_sources)
  foreach(f IN LISTS all_sources)
    set(skip FALSE)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${f})
    foreach(pattern IN LISTS A_EXCLUDE)
      if(rel MATCHES "${pattern}")
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
    if(rel MATCHES "_test\\.(cpp|h)$" OR rel MATCHES "(^|/)testsupport/")
      list(APPEND test_sources ${f})
    else()
      list(APPEND lib_sources ${f})
    endif()
  endforeach()

  set(lib orvelle_${name})
  add_library(${lib} STATIC ${lib_sources})
  target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC ${A_DEPENDS})
  orvelle_warnings(${lib})
  set(gui FALSE)
  if("Qt6::Widgets" IN_LIST A_DEPENDS)
    set(gui TRUE)
  endif()
  orvelle_precompiled_headers(${lib} ${gui} FALSE)

  if(ORVELLE_BUILD_TESTS AND test_sources)
    set(exe ${name}_tests)
    add_executable(${exe} ${test_sources})
    if(A_GUI_TESTS)
      set(test_main orvelle_testmain_gui)
    else()
      set(test_main orvelle_testmain)
    endif()
    target_link_libraries(${exe} PRIVATE ${lib} ${A_TEST_DEPENDS} ${test_main} Qt6::Test GTest::gtest GTest::gmock)
    orvelle_warnings(${exe})
    orvelle_test_code(${exe})
    orvelle_precompiled_headers(${exe} ${gui} TRUE)
    # A skipped test shows as skipped, with its reason in the output, never as passed.
    gtest_discover_tests(${exe}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${name};${A_TEST_LABELS}"
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVELLE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    # Tests that use the session's X server, keyboard and accessibility bus take turns: a window that
    # appears or a key pressed by one would land in another's field.
    if("desktop" IN_LIST A_TEST_LABELS)
      orvelle_desktop_tests(${exe} ".")
    endif()
  endif()
endfunction()

# The tests of <exe> whose names match <regex> take their turn with every other test on the test session's
# desktop (X server, keyboard, accessibility bus), in an area whose other tests need none of it.
function(orvelle_desktop_tests exe regex)
  set(lock_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_desktop_lock.cmake)
  file(WRITE ${lock_file} "foreach(t IN LISTS ${exe}_TESTS)\n  if(t MATCHES \"${regex}\")\n    set_tests_properties(\${t} PROPERTIES RESOURCE_LOCK orvelle_desktop)\n  endif()\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${lock_file})
endfunction()

function(orvelle_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Test code is compiled without optimisation: it is most of the build, and tests wait on I/O, not on the
# CPU. The code under test keeps the build type's optimisation.
function(orvelle_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# Qt, the standard library and, for tests, GoogleTest are parsed once per target instead of once per
# file: most of each file's compile time is spent in these headers. ORVELLE_PCH=OFF turns this off.
option(ORVELLE_PCH "Precompile the Qt, standard and GoogleTest headers" ON)
function(orvelle_precompiled_headers target gui tests)
  if(NOT ORVELLE_PCH)
    return()
  endif()
  set(headers
    <QByteArray> <QDateTime> <QDebug> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList>
    <QLoggingCategory> <QMap> <QObject> <QPointer> <QString> <QStringList> <QUrl> <QUuid> <QVariant>
    <algorithm> <chrono> <expected> <functional> <memory> <mutex> <optional> <string> <variant> <vector>)
  if(gui)
    list(APPEND headers <QColor> <QFont> <QPainter> <QWidget>)
  endif()
  if(tests)
    list(APPEND headers <QCoreApplication> <gmock/gmock.h> <gtest/gtest.h>)
  endif()
  # One precompiled header per kind of target (library or tests, with or without widgets): the first
  # target of a kind builds it and the others reuse it, since their flags agree and their own definitions
  # do not touch these headers. Building one per target cost more than the files it served.
  # The first library of a kind is one the later ones depend on (core, the UI kit), so reuse adds no cycle.
  set(kind orvelle_pch_${gui}_${tests})
  get_property(donor GLOBAL PROPERTY ${kind})
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  else()
    set_property(GLOBAL PROPERTY ${kind} ${target})
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
  # GLib's headers use `signals` as a name, which Qt's headers included first turn into a keyword: files
  # that include GLib keep their own include order.
  get_target_property(sources ${target} SOURCES)
  foreach(f IN LISTS sources)
    if(f MATCHES "\\.cpp$" AND EXISTS "${f}")
      file(STRINGS "${f}" glib REGEX "^#include <(glib|gio|libsecret)")
      if(glib)
        set_source_files_properties("${f}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endif()
  endforeach()
endfunction()

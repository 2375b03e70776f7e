# orvelle_area(<name> [GUI_TESTS] [DEPENDS <targets>...] [TEST_DEPENDS <targets>...] [TEST_LABELS <labels>...]
#              [EXCLUDE <regex on the path relative to the folder>...])
#
# Declares the static library orvelle_<name> from every .cpp below the calling folder (tests excluded),
# and, when there are *_test.cpp files, the test executable <name>_tests registered with CTest.
# Files under a testsupport/ folder make orvelle_<name>_testsupport, the area's test support, which its
# own tests link and other areas' tests link through TEST_DEPENDS: a static library when there are .cpp
# files, otherwise an interface library over the headers. GUI_TESTS gives the tests a QApplication
# instead of a QCoreApplication.
function(orvelle_area name)
  cmake_parse_arguments(A "GUI_TESTS" "" "DEPENDS;TEST_DEPENDS;TEST_LABELS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(lib_sources)
  set(test_sources)
  set(support_sources)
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
    if(rel MATCHES "(^|/)testsupport/")
      list(APPEND support_sources ${f})
    elseif(rel MATCHES "_test\\.(cpp|h)$")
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
  orvelle_unity(${lib})

  set(support)
  if(ORVELLE_BUILD_TESTS AND support_sources)
    set(support orvelle_${name}_testsupport)
    set(support_cpp ${support_sources})
    list(FILTER support_cpp INCLUDE REGEX "\\.cpp$")
    if(support_cpp)
      add_library(${support} STATIC ${support_sources})
      target_link_libraries(${support} PUBLIC ${lib} ${A_TEST_DEPENDS} Qt6::Test GTest::gtest GTest::gmock)
      orvelle_warnings(${support})
      orvelle_test_code(${support})
      orvelle_precompiled_headers(${support} ${gui} TRUE)
      orvelle_unity(${support})
    else()
      # The headers still go to the area's own tests, for moc.
      add_library(${support} INTERFACE)
      target_link_libraries(${support} INTERFACE ${lib} ${A_TEST_DEPENDS})
      list(APPEND test_sources ${support_sources})
    endif()
  endif()

  if(ORVELLE_BUILD_TESTS AND test_sources)
    set(exe ${name}_tests)
    add_executable(${exe} ${test_sources})
    if(A_GUI_TESTS)
      set(test_main orvelle_testmain_gui)
    else()
      set(test_main orvelle_testmain)
    endif()
    target_link_libraries(${exe} PRIVATE ${lib} ${support} ${A_TEST_DEPENDS} ${test_main} Qt6::Test GTest::gtest GTest::gmock)
    orvelle_warnings(${exe})
    orvelle_test_code(${exe})
    orvelle_precompiled_headers(${exe} ${gui} TRUE)
    orvelle_unity(${exe})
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

# The tests of <exe> whose names match <regex> act as a person at the test session's X server (keys and
# pointer through XTest): they link the X client libraries and take their turn on the desktop.
function(orvelle_xtest_tests exe regex)
  if(NOT TARGET ${exe})
    return()
  endif()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ORVELLE_XTEST REQUIRED IMPORTED_TARGET x11 xtst)
  target_link_libraries(${exe} PRIVATE PkgConfig::ORVELLE_XTEST)
  orvelle_desktop_tests(${exe} "${regex}")
endfunction()

# The tests of <exe> whose names match <regex> measure the processor time of their own thread, which other
# tests' work on the same cores inflates: they run alone.
function(orvelle_serial_tests exe regex)
  set(serial_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_serial.cmake)
  file(WRITE ${serial_file} "foreach(t IN LISTS ${exe}_TESTS)\n  if(t MATCHES \"${regex}\")\n    set_tests_properties(\${t} PROPERTIES RUN_SERIAL TRUE)\n  endif()\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${serial_file})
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

# Files are compiled in batches of ORVELLE_UNITY_BATCH (a unity build): the headers they share are parsed,
# and the precompiled header loaded, once per batch instead of once per file, which is most of the cost
# of a clean build. The batch files include their sources by relative paths, so that ccache serves a
# clone in another folder (CMake's own unity files name them by absolute paths). Files that include C
# libraries' headers stay alone: their macros (X11's `None`, `Bool`) and GLib's `signals` would reach the
# files after them; so do files with their own flags, files that include their moc output and files
# marked SKIP_UNITY_BUILD_INCLUSION.
set(ORVELLE_UNITY_BATCH 12 CACHE STRING "Files compiled together in one batch; 0 or 1 compiles each alone")
function(orvelle_unity target)
  if(ORVELLE_UNITY_BATCH GREATER 1)
    # At the end of the folder, once every file's own properties are set.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL orvelle_unity_batches [[${target}]])")
  endif()
endfunction()

function(orvelle_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(dir ${binary_dir}/${target}_batches)
  set(pending)
  set(batches)
  foreach(f IN LISTS sources)
    if(NOT f MATCHES "\\.cpp$" OR NOT IS_ABSOLUTE "${f}" OR NOT EXISTS "${f}")
      continue()
    endif()
    get_source_file_property(definitions "${f}" TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    get_source_file_property(options "${f}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    get_source_file_property(own_headers "${f}" TARGET_DIRECTORY ${target} SKIP_PRECOMPILE_HEADERS)
    get_source_file_property(kept_apart "${f}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    file(STRINGS "${f}" alone REGEX "^#include [<\"](glib|gio|libsecret|atspi|X11/|xcb/|pulse/)|\\.moc\"$")
    if(definitions OR options OR own_headers OR kept_apart OR alone)
      continue()
    endif()
    list(APPEND pending "${f}")
    list(LENGTH pending size)
    if(size EQUAL ORVELLE_UNITY_BATCH)
      orvelle_write_batch(${target} "${dir}" pending batches)
    endif()
  endforeach()
  orvelle_write_batch(${target} "${dir}" pending batches)
  if(batches)
    target_sources(${target} PRIVATE ${batches})
  endif()
endfunction()

# Writes the files in the list named <pending_list> as one batch of <target> (a lone file stays as it
# is), appends the batch to the list named <batch_list> and empties <pending_list>.
function(orvelle_write_batch target dir pending_list batch_list)
  list(LENGTH ${pending_list} size)
  if(size GREATER 1)
    list(LENGTH ${batch_list} index)
    set(content "// Generated: compiles these files as one.\n")
    foreach(f IN LISTS ${pending_list})
      file(RELATIVE_PATH rel "${dir}" "${f}")
      string(APPEND content "#include \"${rel}\"\n")
    endforeach()
    set(batch "${dir}/batch_${index}.cpp")
    file(CONFIGURE OUTPUT "${batch}" CONTENT "${content}" @ONLY)
    # GCC takes the included sources for headers and warns of every type of theirs that uses one of their
    # own anonymous namespaces; compiled alone, the same code is clean.
    set_source_files_properties(${batch} TARGET_DIRECTORY ${target} PROPERTIES
      COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
    set_source_files_properties(${${pending_list}} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    list(APPEND ${batch_list} "${batch}")
    set(${batch_list} "${${batch_list}}" PARENT_SCOPE)
  endif()
  set(${pending_list} "" PARENT_SCOPE)
endfunction()

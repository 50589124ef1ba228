# torvane_add_test(NAME SOURCES a.cpp ... LIBS lib ...)
# Native builds register every test case with ctest; the cross build registers each binary
# once, because every Wine start costs seconds.
if(TORVANE_WINDOWS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(torvane_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  set(name ${T_NAME})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main torvane_warnings)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  if(TORVANE_WINDOWS)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=0)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    if(TORVANE_QT_WINEPATH)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "WINEPATH=${TORVANE_QT_WINEPATH}")
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# torvane_add_widget_test(NAME SOURCES a.cpp ... LIBS lib ...)
# A test of widgets: QTest and the shared QApplication on the offscreen platform (on Windows too).
function(torvane_add_widget_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  torvane_add_test(NAME ${T_NAME}
    SOURCES ${T_SOURCES} "${PROJECT_SOURCE_DIR}/tests/views/qt_test_app.cpp"
    LIBS ${T_LIBS} Qt6::Test)
  target_include_directories(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests/views")
endfunction()

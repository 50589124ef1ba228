# Qt 6 for the program and its widget tests: Debian's on Linux; on Windows the cross-built one
# that the toolchain file finds (scripts/qt-windows.sh makes it).
set(_torvane_qt_components Widgets)
if(TORVANE_BUILD_TESTS)
  list(APPEND _torvane_qt_components Test)
endif()
find_package(Qt6 QUIET COMPONENTS ${_torvane_qt_components})
if(NOT Qt6_FOUND)
  if(TORVANE_WINDOWS)
    message(FATAL_ERROR "Qt for Windows is missing: run scripts/qt-windows.sh (or pass "
                        "-DTORVANE_QT_DIR=..., or -DTORVANE_BUILD_UI=OFF for a build without it)")
  endif()
  message(FATAL_ERROR "Qt 6 is missing: run scripts/deps.sh linux")
endif()

if(TORVANE_WINDOWS)
  # Where the Windows binaries find Qt's DLLs when they run from the build folder under Wine.
  get_target_property(_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
  get_filename_component(TORVANE_QT_BIN_DIR "${_qt_core_dll}" DIRECTORY)
  get_filename_component(TORVANE_QT_PREFIX "${TORVANE_QT_BIN_DIR}" DIRECTORY)
  # Wine takes Windows paths and maps the Linux root to drive Z; the escaped ";" keeps the two
  # folders one entry of a CMake list.
  set(TORVANE_QT_WINEPATH "")
  foreach(_dir "${TORVANE_QT_BIN_DIR}" "${TORVANE_QT_PREFIX}/mingw-runtime")
    string(REPLACE "/" "\\" _dir "Z:${_dir}")
    string(APPEND TORVANE_QT_WINEPATH "${_sep}${_dir}")
    set(_sep "\\;")
  endforeach()
endif()

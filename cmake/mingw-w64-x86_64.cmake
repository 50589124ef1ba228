# Cross build for 64-bit Windows with the posix-thread MinGW-w64 toolchain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")

# Qt for Windows, cross-built by scripts/qt-windows.sh into a cache folder outside the clone;
# -DTORVANE_QT_DIR=... names another one. The host's Qt gives the build tools (moc, rcc, uic).
if(NOT TORVANE_QT_DIR)
  if(DEFINED ENV{TORVANE_QT_DIR})
    set(TORVANE_QT_DIR "$ENV{TORVANE_QT_DIR}")
  else()
    execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/qt-windows.sh" --prefix
                    OUTPUT_VARIABLE TORVANE_QT_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  set(ENV{TORVANE_QT_DIR} "${TORVANE_QT_DIR}")  # for the try-compile projects
endif()
if(EXISTS "${TORVANE_QT_DIR}/lib/cmake/Qt6/Qt6Config.cmake")
  list(APPEND CMAKE_FIND_ROOT_PATH "${TORVANE_QT_DIR}")
  set(QT_HOST_PATH /usr CACHE PATH "Host Qt for the build tools")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()

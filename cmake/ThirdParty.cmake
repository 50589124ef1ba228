# nlohmann-json, fmt and spdlog, header-only. The cross build sees them through a folder that
# holds only these three, never through the host's /usr/include.
add_library(torvane_thirdparty INTERFACE)
target_compile_definitions(torvane_thirdparty INTERFACE
  FMT_HEADER_ONLY SPDLOG_HEADER_ONLY SPDLOG_FMT_EXTERNAL)

if(TORVANE_WINDOWS)
  set(_tp_dir "${CMAKE_BINARY_DIR}/thirdparty_include")
  file(MAKE_DIRECTORY "${_tp_dir}")
  foreach(_lib nlohmann fmt spdlog)
    if(NOT EXISTS "/usr/include/${_lib}")
      message(FATAL_ERROR "/usr/include/${_lib} is missing: install the Debian -dev package")
    endif()
    file(CREATE_LINK "/usr/include/${_lib}" "${_tp_dir}/${_lib}" SYMBOLIC)
  endforeach()
  target_include_directories(torvane_thirdparty SYSTEM INTERFACE "${_tp_dir}")
  # The MinGW runtime is linked in, so test binaries run under Wine without DLLs beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(torvane_thirdparty INTERFACE nlohmann_json::nlohmann_json)
endif()

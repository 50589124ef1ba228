# Torvane.exe: a windowed program with its icon, manifest and version resource, and the folder a
# user runs it from (`cmake --install`, or the `deploy` target that also zips it).
file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/page_builder.h" _version_line
     REGEX "constexpr const char\\* VERSION = \"[0-9]+\\.[0-9]+\\.[0-9]+\"")
if(NOT _version_line MATCHES "\"([0-9]+)\\.([0-9]+)\\.([0-9]+)\"")
  message(FATAL_ERROR "No VERSION in src/app/page_builder.h")
endif()
set(TORVANE_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
set(TORVANE_VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
set(TORVANE_VERSION_QUAD "${TORVANE_VERSION}.0")

set(_windows_dir "${CMAKE_CURRENT_SOURCE_DIR}/windows")
set(TORVANE_ICO "${CMAKE_CURRENT_BINARY_DIR}/logo.ico")
set(TORVANE_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/torvane.manifest")
add_custom_command(
  OUTPUT "${TORVANE_ICO}"
  COMMAND "${PROJECT_SOURCE_DIR}/cmake/png-to-ico.sh" "${CMAKE_CURRENT_SOURCE_DIR}/assets/logo.png"
          "${TORVANE_ICO}"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/assets/logo.png" "${PROJECT_SOURCE_DIR}/cmake/png-to-ico.sh"
  VERBATIM)
configure_file("${_windows_dir}/torvane.manifest" "${TORVANE_MANIFEST}" @ONLY)
configure_file("${_windows_dir}/torvane.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/torvane.rc" @ONLY)
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/torvane.rc" PROPERTIES
  OBJECT_DEPENDS "${TORVANE_ICO};${TORVANE_MANIFEST}")
target_sources(torvane PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/torvane.rc")
# Windowed, without Qt's WinMain: it renames `main` in every file that sees it, and the page
# builder has a `main` of its own. The MinGW start-up calls main() in a windowed program too.
set_target_properties(torvane PROPERTIES OUTPUT_NAME Torvane WIN32_EXECUTABLE ON
                                         qt_no_entrypoint ON)
add_custom_command(TARGET torvane POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${TORVANE_ICO}" "$<TARGET_FILE_DIR:torvane>/logo.ico"
  VERBATIM)

# The deployed folder: the program, its files, the Qt DLLs and plugins it loads and the MinGW
# runtime that Qt's DLLs link against. Nothing else.
install(TARGETS torvane RUNTIME DESTINATION .)
install(FILES "${TORVANE_ICO}" "${CMAKE_CURRENT_SOURCE_DIR}/PRIVACY_POLICY.txt" DESTINATION .)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/assets/logo.png" DESTINATION assets)
foreach(_qt_lib Core Gui Widgets)
  install(FILES "${TORVANE_QT_BIN_DIR}/Qt6${_qt_lib}.dll" DESTINATION .)
endforeach()
install(FILES "${TORVANE_QT_PREFIX}/plugins/platforms/qwindows.dll" DESTINATION platforms)
install(FILES "${TORVANE_QT_PREFIX}/plugins/styles/qwindowsvistastyle.dll" DESTINATION styles)
foreach(_runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  install(FILES "${TORVANE_QT_PREFIX}/mingw-runtime/${_runtime}" DESTINATION .)
  # The toolchain ships them with their symbols (libstdc++ 24 MB, 2 MB without).
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                                        \"\${CMAKE_INSTALL_PREFIX}/${_runtime}\"
                                COMMAND_ERROR_IS_FATAL ANY)")
endforeach()

set(TORVANE_DEPLOY_DIR "${CMAKE_BINARY_DIR}/deploy/Torvane" CACHE INTERNAL "")
set(_zip "${CMAKE_BINARY_DIR}/deploy/Torvane-${TORVANE_VERSION}-windows-x64.zip")
add_custom_target(deploy
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${TORVANE_DEPLOY_DIR}" "${_zip}"
  COMMAND "${CMAKE_COMMAND}" --install "${CMAKE_BINARY_DIR}" --prefix "${TORVANE_DEPLOY_DIR}"
          --strip
  COMMAND "${CMAKE_COMMAND}" -E chdir "${CMAKE_BINARY_DIR}/deploy"
          "${CMAKE_COMMAND}" -E tar cf "${_zip}" --format=zip Torvane
  DEPENDS torvane auto_booster_service
  COMMENT "Deploying Torvane.exe to ${TORVANE_DEPLOY_DIR} and ${_zip}"
  VERBATIM)

# kyrrowen_version_resource(TARGET DESCRIPTION): a Windows program's version
# resource, with the project's version and the description that Explorer
# shows.
function(kyrrowen_version_resource target description)
  set(KYRROWEN_VERSION_NAME ${target})
  set(KYRROWEN_VERSION_FILE ${target}.exe)
  set(KYRROWEN_VERSION_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionResource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

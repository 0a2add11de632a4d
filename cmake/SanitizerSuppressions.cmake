# kyrrowen_sanitizer_suppressions(TARGET): under a sanitizer build, compiles
# the suppressions of system libraries into TARGET, so that they hold also
# where no test sets the sanitizer's options.
function(kyrrowen_sanitizer_suppressions target)
  if(KYRROWEN_ASAN_UBSAN)
    set(KYRROWEN_SUPPRESSIONS_FILE ${PROJECT_SOURCE_DIR}/cmake/lsan-system.supp)
    set(KYRROWEN_SUPPRESSIONS_HOOK __lsan_default_suppressions)
  elseif(KYRROWEN_TSAN)
    set(KYRROWEN_SUPPRESSIONS_FILE ${PROJECT_SOURCE_DIR}/cmake/tsan-qt.supp)
    set(KYRROWEN_SUPPRESSIONS_HOOK __tsan_default_suppressions)
  else()
    return()
  endif()
  file(READ ${KYRROWEN_SUPPRESSIONS_FILE} KYRROWEN_SUPPRESSIONS)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_sanitizer_suppressions.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/sanitizer_suppressions.cpp.in ${source} @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KYRROWEN_SUPPRESSIONS_FILE})
  target_sources(${target} PRIVATE ${source})
endfunction()

# Writes the package's copyright and changelog.gz: the licence's text as a
# DEP-5 paragraph, the changelog with the version and maintainer, compressed
# as Debian wants it (gzip -9n: no name or time stamp inside).
#
#   cmake -DLICENSE_FILE= -DCOPYRIGHT_IN= -DCHANGELOG_IN= -DOUT_DIR=
#         -DPROJECT_VERSION= -DKYRROWEN_PACKAGE_MAINTAINER= -DGZIP= -P doc_files.cmake
file(STRINGS ${LICENSE_FILE} license_lines)
set(KYRROWEN_LICENSE_PARAGRAPHS "")
set(in_text FALSE)
foreach(line IN LISTS license_lines)
  # The title and the copyright line come before the licence's own text;
  # the paragraph's name (Expat) and the Copyright field stand for them.
  if(NOT in_text AND NOT line MATCHES "^Permission ")
    continue()
  endif()
  set(in_text TRUE)
  if(line STREQUAL "")
    string(APPEND KYRROWEN_LICENSE_PARAGRAPHS " .\n")
  else()
    string(APPEND KYRROWEN_LICENSE_PARAGRAPHS " ${line}\n")
  endif()
endforeach()
# No blank paragraph line first or last.
string(REGEX REPLACE "^ \\.\n" "" KYRROWEN_LICENSE_PARAGRAPHS "${KYRROWEN_LICENSE_PARAGRAPHS}")
string(REGEX REPLACE "\n$" "" KYRROWEN_LICENSE_PARAGRAPHS "${KYRROWEN_LICENSE_PARAGRAPHS}")
configure_file(${COPYRIGHT_IN} ${OUT_DIR}/copyright @ONLY)
configure_file(${CHANGELOG_IN} ${OUT_DIR}/changelog @ONLY)
execute_process(COMMAND ${GZIP} -9nf ${OUT_DIR}/changelog RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUT_DIR}/changelog")
endif()

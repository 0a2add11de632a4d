# The program's facts as app/program_facts.h writes them, for the build's
# lists of files: KYRROWEN_SOUND_NAMES (the seven sound files) and
# KYRROWEN_ICON_SIZES (in pixels square); for the shell tests,
# KYRROWEN_SOUNDS_ENVIRONMENT (KYRROWEN_SOUNDS=, the sound names separated by
# colons as PATH is).
set(kyrrowen_facts_header ${PROJECT_SOURCE_DIR}/app/program_facts.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kyrrowen_facts_header})

# The whole text, since a definition may run over several lines.
file(READ ${kyrrowen_facts_header} kyrrowen_facts)
string(REGEX MATCHALL "\"[^\"]+\\.wav\"" kyrrowen_quoted_sounds "${kyrrowen_facts}")
set(KYRROWEN_SOUND_NAMES "")
foreach(quoted IN LISTS kyrrowen_quoted_sounds)
  string(REPLACE "\"" "" name "${quoted}")
  list(APPEND KYRROWEN_SOUND_NAMES "${name}")
endforeach()

string(REGEX MATCH "kIconSizes\\{([0-9, \n]+)\\}" kyrrowen_icon_match "${kyrrowen_facts}")
string(REGEX MATCHALL "[0-9]+" KYRROWEN_ICON_SIZES "${CMAKE_MATCH_1}")

list(JOIN KYRROWEN_SOUND_NAMES ":" kyrrowen_sound_path)
set(KYRROWEN_SOUNDS_ENVIRONMENT "KYRROWEN_SOUNDS=${kyrrowen_sound_path}")

if(NOT KYRROWEN_SOUND_NAMES OR NOT KYRROWEN_ICON_SIZES)
  message(FATAL_ERROR "No sound names or icon sizes found in ${kyrrowen_facts_header}")
endif()
# Every name read: the two of the blade and as many swing sounds as the
# header's array holds.
string(REGEX MATCH "std::array<const char\\*, ([0-9]+)> kSwingSounds" kyrrowen_swing_match "${kyrrowen_facts}")
if(NOT kyrrowen_swing_match)
  message(FATAL_ERROR "No array of swing sounds found in ${kyrrowen_facts_header}")
endif()
math(EXPR kyrrowen_sound_count "2 + ${CMAKE_MATCH_1}")
list(LENGTH KYRROWEN_SOUND_NAMES kyrrowen_sounds_read)
if(NOT kyrrowen_sounds_read EQUAL kyrrowen_sound_count)
  message(FATAL_ERROR "${kyrrowen_sounds_read} sound names read from ${kyrrowen_facts_header}, not ${kyrrowen_sound_count}")
endif()

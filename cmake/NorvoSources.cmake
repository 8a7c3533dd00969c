# The one rule that picks, from a target's source files, those this build compiles: the platform's
# files and, for an optional feature, either its files or the stand-in that builds without it.
# Included from the top-level CMakeLists.txt; every target with such files goes through it.
#
# Platform files: <module>_<platform>.cpp, where <platform> is one of NORVO_KNOWN_PLATFORMS. Of the
# files of one module (same folder, same <module>), the one for the first platform in NORVO_PLATFORMS
# that has a file is built, the others are not. (A later platform that reuses another's files lists
# itself first: a browser build might say "web;posix".)
#
# Feature files: a file named <stem>..._off.cpp stands in, when the feature's option is off, for
# every other file in its folder whose name begins with <stem> (png_off.cpp for png.cpp;
# truetypefont_off.cpp for every truetype*.cpp of the fonts). With the option on, the
# stand-in is left out. The options are named per stem in NORVO_FEATURE_STEMS ("<stem>=<option>"); one
# option may have several stems.

set(NORVO_KNOWN_PLATFORMS posix win32 desktop web)
# A new platform: add its suffix above and its case here, most specific first.
if(WIN32)
  set(NORVO_PLATFORMS win32 desktop)
elseif(EMSCRIPTEN)
  set(NORVO_PLATFORMS web posix)
else()
  set(NORVO_PLATFORMS posix desktop)
endif()

set(NORVO_FEATURE_STEMS truetype=NORVO_WITH_FREETYPE png=NORVO_WITH_PNG shaper=NORVO_WITH_SHAPING
                        bidilevels=NORVO_WITH_SHAPING)

# _norvo_feature(<stem-var> <option-var> <name>): the feature stem that begins name (a file's name
# without extension) and its option, or "" for both.
function(_norvo_feature stem_out option_out name)
  set(${stem_out} "" PARENT_SCOPE)
  set(${option_out} "" PARENT_SCOPE)
  foreach(entry ${NORVO_FEATURE_STEMS})
    string(REGEX MATCH "^([^=]+)=(.+)$" entry "${entry}")
    string(FIND "${name}" "${CMAKE_MATCH_1}" at)
    if(at EQUAL 0)
      set(${stem_out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      set(${option_out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# norvo_pick_sources(<out-var> <file>...): sets <out-var> to the files of the list this build compiles,
# in their order.
function(norvo_pick_sources out)
  set(files ${ARGN})
  list(JOIN NORVO_KNOWN_PLATFORMS "|" platforms)
  # The stand-ins present, as <folder>/<stem>.
  set(stand_ins "")
  foreach(file ${files})
    get_filename_component(name "${file}" NAME_WE)
    if(name MATCHES "_off$")
      _norvo_feature(stem option "${name}")
      if(NOT stem)
        message(FATAL_ERROR "${file}: no option names its feature (NORVO_FEATURE_STEMS in ${CMAKE_CURRENT_FUNCTION_LIST_FILE})")
      endif()
      get_filename_component(dir "${file}" DIRECTORY)
      list(APPEND stand_ins "${dir}/${stem}")
    endif()
  endforeach()

  set(picked "")
  foreach(file ${files})
    get_filename_component(dir "${file}" DIRECTORY)
    get_filename_component(name "${file}" NAME_WE)
    get_filename_component(ext "${file}" EXT)
    # Platform files: only the module's file for the first platform of this build that has one.
    if(name MATCHES "^(.+)_(${platforms})$")
      set(module "${CMAKE_MATCH_1}")
      set(platform "${CMAKE_MATCH_2}")
      set(chosen "")
      foreach(p ${NORVO_PLATFORMS})
        if(NOT chosen AND "${dir}/${module}_${p}${ext}" IN_LIST files)
          set(chosen "${p}")
        endif()
      endforeach()
      if(NOT platform STREQUAL chosen)
        continue()
      endif()
    endif()
    # Feature files: the stand-in when the option is off, the feature's own files when it is on.
    _norvo_feature(stem option "${name}")
    if(stem AND "${dir}/${stem}" IN_LIST stand_ins)
      if(name MATCHES "_off$")
        set(wanted_on FALSE)  # the stand-in
      else()
        set(wanted_on TRUE)
      endif()
      if(${option})
        set(on TRUE)
      else()
        set(on FALSE)
      endif()
      if(NOT on STREQUAL wanted_on)
        continue()
      endif()
    endif()
    list(APPEND picked "${file}")
  endforeach()
  set(${out} "${picked}" PARENT_SCOPE)
endfunction()

# norvo_pick_sources_without_features(<out-var> <file>...): as norvo_pick_sources, with every optional
# feature off (the stand-ins instead of the features' files).
function(norvo_pick_sources_without_features out)
  foreach(entry ${NORVO_FEATURE_STEMS})
    string(REGEX MATCH "^[^=]+=(.+)$" entry "${entry}")
    set(${CMAKE_MATCH_1} OFF)
  endforeach()
  norvo_pick_sources(picked ${ARGN})
  set(${out} "${picked}" PARENT_SCOPE)
endfunction()

# HarfBuzz (with its FreeType part, hb-ft) and FriBidi for shaped, bidirectional TrueType text, as the
# targets PkgConfig::HARFBUZZ and PkgConfig::FRIBIDI. On Linux from the system through pkg-config; a
# cross build (Windows, the browser) makes targets of the same names from a prefix of its own holding
# the static library and headers, NORVO_HARFBUZZ_PREFIX and NORVO_FRIBIDI_PREFIX, as it does for
# FreeType. Included from the top-level CMakeLists.txt when NORVO_WITH_SHAPING is on; the installed
# package file (NorvoConfig.cmake.in) finds the same modules for a program that links the engine.

# _norvo_prefix_library(<target> <prefix-var> <include-subfolder> <header> <library> <link-deps>)
function(_norvo_prefix_library target prefix_var subfolder header library deps)
  set(prefix "${${prefix_var}}")
  foreach(file "include/${subfolder}/${header}" "lib/${library}")
    if(NOT EXISTS "${prefix}/${file}")
      message(FATAL_ERROR "${target} not found: no ${file} under ${prefix_var}='${prefix}' (or turn "
                          "NORVO_WITH_SHAPING off)")
    endif()
  endforeach()
  # A library target, not a path: a linker that reads static libraries once, in order (MinGW-w64's),
  # then gets what it builds on (FreeType) after it.
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${prefix}/lib/${library}"
    INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include/${subfolder}"
    INTERFACE_LINK_LIBRARIES "${deps}")
endfunction()

if(WIN32 OR EMSCRIPTEN)
  set(NORVO_HARFBUZZ_PREFIX "" CACHE PATH "HarfBuzz: the prefix holding include/harfbuzz and lib/libharfbuzz.a")
  set(NORVO_FRIBIDI_PREFIX "" CACHE PATH "FriBidi: the prefix holding include/fribidi and lib/libfribidi.a")
  # HarfBuzz's FreeType part calls FreeType; FriBidi is plain C.
  if(NOT TARGET PkgConfig::HARFBUZZ)
    _norvo_prefix_library(PkgConfig::HARFBUZZ NORVO_HARFBUZZ_PREFIX harfbuzz hb.h libharfbuzz.a Freetype::Freetype)
  endif()
  if(NOT TARGET PkgConfig::FRIBIDI)
    _norvo_prefix_library(PkgConfig::FRIBIDI NORVO_FRIBIDI_PREFIX fribidi fribidi.h libfribidi.a "")
  endif()
else()
  find_package(PkgConfig REQUIRED)
  if(NOT TARGET PkgConfig::HARFBUZZ)
    pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
  endif()
  if(NOT TARGET PkgConfig::FRIBIDI)
    pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
  endif()
endif()

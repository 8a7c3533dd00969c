# The Windows part of the Norvo package (the SDK zip made by ./package.sh windows), included by
# NorvoConfig.cmake. The static libraries of FreeType, libpng, zlib, HarfBuzz and FriBidi and SDL 1.2
# (headers, import library, entry shim and SDL.dll) come with the package, so nothing is searched for
# with pkg-config:
# each becomes an imported target on the package's own files, under the name the engine's targets
# link (a target of the same name that the program made first is kept).
#
# Set before find_package(Norvo):
#   NORVO_SDL_PREFIX       another SDL 1.2 for Windows (include/SDL, lib/libSDL.dll.a, lib/libSDLmain.a,
#                          bin/SDL.dll); the package's own by default
#   NORVO_STATIC_RUNTIME   OFF to link the C and C++ run-times as DLLs; by default programs linking
#                          Norvo::Utils link them statically and need no DLL beside them but SDL.dll
# Gives, besides Norvo::Utils and Norvo::Graphics:
#   Norvo::SDLMain         SDL's entry shim, for a program with a window (it calls the program's main)
#   Norvo::UTF8CodePage    a manifest resource that makes UTF-8 the program's code page (Windows 10
#                          version 1903 and later), so that file names reach the system in UTF-8 as
#                          the engine holds them; a program with a manifest of its own adds the
#                          activeCodePage setting there instead
#   NORVO_SDL_DLL          SDL.dll, to copy beside the program
get_filename_component(_norvo_windows_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(NORVO_SDL_PREFIX "${_norvo_windows_prefix}" CACHE PATH "SDL 1.2 for Windows: the prefix holding include/SDL and lib/libSDL.dll.a")
foreach(_norvo_file include/SDL/SDL.h lib/libSDL.dll.a lib/libSDLmain.a bin/SDL.dll)
  if(NOT EXISTS "${NORVO_SDL_PREFIX}/${_norvo_file}")
    set(Norvo_FOUND FALSE)
    set(Norvo_NOT_FOUND_MESSAGE "Norvo needs SDL 1.2 for Windows: no ${_norvo_file} under NORVO_SDL_PREFIX='${NORVO_SDL_PREFIX}'")
    return()
  endif()
endforeach()
set(NORVO_SDL_DLL "${NORVO_SDL_PREFIX}/bin/SDL.dll")

# The import library goes by its full path: under -static, -lSDL would pick a static SDL.
if(NOT TARGET PkgConfig::SDL)
  add_library(PkgConfig::SDL INTERFACE IMPORTED)
  set_target_properties(PkgConfig::SDL PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${NORVO_SDL_PREFIX}/include/SDL"
    INTERFACE_LINK_LIBRARIES "${NORVO_SDL_PREFIX}/lib/libSDL.dll.a")
endif()
# Order matters to the linker: the shim needs SDL after it (named by its path here, since a target
# already on the link line would not be repeated after the shim).
if(NOT TARGET Norvo::SDLMain)
  add_library(Norvo::SDLMain INTERFACE IMPORTED)
  set_target_properties(Norvo::SDLMain PROPERTIES
    INTERFACE_LINK_LIBRARIES "mingw32;${NORVO_SDL_PREFIX}/lib/libSDLmain.a;${NORVO_SDL_PREFIX}/lib/libSDL.dll.a")
endif()

# FreeType reads compressed fonts with zlib and colour bitmaps with libpng; libpng needs zlib.
if(NOT TARGET ZLIB::ZLIB)
  add_library(ZLIB::ZLIB STATIC IMPORTED)
  set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION "${_norvo_windows_prefix}/lib/libz.a"
                                              INTERFACE_INCLUDE_DIRECTORIES "${_norvo_windows_prefix}/include")
endif()
if(NOT TARGET PNG::PNG)
  add_library(PNG::PNG STATIC IMPORTED)
  set_target_properties(PNG::PNG PROPERTIES IMPORTED_LOCATION "${_norvo_windows_prefix}/lib/libpng16.a"
                                            INTERFACE_INCLUDE_DIRECTORIES "${_norvo_windows_prefix}/include"
                                            INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
if(NOT TARGET Freetype::Freetype)
  add_library(Freetype::Freetype STATIC IMPORTED)
  set_target_properties(Freetype::Freetype PROPERTIES
    IMPORTED_LOCATION "${_norvo_windows_prefix}/lib/libfreetype.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_norvo_windows_prefix}/include/freetype2"
    INTERFACE_LINK_LIBRARIES "PNG::PNG;ZLIB::ZLIB")
endif()

# Shaped text: HarfBuzz, which reads faces through FreeType, and FriBidi, under the names the engine's
# targets link (those a pkg-config search gives elsewhere). A package built without shaping has
# neither, and its targets name neither.
if(EXISTS "${_norvo_windows_prefix}/lib/libharfbuzz.a" AND NOT TARGET PkgConfig::HARFBUZZ)
  add_library(PkgConfig::HARFBUZZ STATIC IMPORTED)
  set_target_properties(PkgConfig::HARFBUZZ PROPERTIES
    IMPORTED_LOCATION "${_norvo_windows_prefix}/lib/libharfbuzz.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_norvo_windows_prefix}/include/harfbuzz"
    INTERFACE_LINK_LIBRARIES Freetype::Freetype)
endif()
if(EXISTS "${_norvo_windows_prefix}/lib/libfribidi.a" AND NOT TARGET PkgConfig::FRIBIDI)
  add_library(PkgConfig::FRIBIDI STATIC IMPORTED)
  set_target_properties(PkgConfig::FRIBIDI PROPERTIES
    IMPORTED_LOCATION "${_norvo_windows_prefix}/lib/libfribidi.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_norvo_windows_prefix}/include/fribidi")
endif()

if(NOT TARGET Norvo::UTF8CodePage)
  add_library(Norvo::UTF8CodePage INTERFACE IMPORTED)
  set_target_properties(Norvo::UTF8CodePage PROPERTIES
    INTERFACE_LINK_LIBRARIES "${_norvo_windows_prefix}/lib/norvo-utf8-code-page.o")
endif()

option(NORVO_STATIC_RUNTIME "Link the C and C++ run-times of programs that use Norvo statically" ON)

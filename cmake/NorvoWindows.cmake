# Windows (cross-built with MinGW-w64): SDL 1.2 from the prefix NORVO_SDL_PREFIX, built by
# scripts/platforms/windows.sh, with SDL.dll as the only DLL a program needs beside the system's: the
# C and C++ run-times and the thread library are linked statically.
set(NORVO_SDL_PREFIX "" CACHE PATH "SDL 1.2 for Windows: the prefix holding include/SDL and lib/libSDL.dll.a")
foreach(file include/SDL/SDL.h lib/libSDL.dll.a lib/libSDLmain.a bin/SDL.dll)
  if(NOT EXISTS "${NORVO_SDL_PREFIX}/${file}")
    message(FATAL_ERROR "SDL 1.2 for Windows not found: no ${file} under NORVO_SDL_PREFIX='${NORVO_SDL_PREFIX}' "
                        "(scripts/platforms/windows.sh builds it)")
  endif()
endforeach()
set(NORVO_SDL_DLL "${NORVO_SDL_PREFIX}/bin/SDL.dll")

# The same target name the pkg-config search gives elsewhere, so every target links it alike. The
# import library goes by its full path: -lSDL under -static would pick SDL's static library.
add_library(PkgConfig::SDL INTERFACE IMPORTED)
set_target_properties(PkgConfig::SDL PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${NORVO_SDL_PREFIX}/include/SDL"
  INTERFACE_LINK_LIBRARIES "${NORVO_SDL_PREFIX}/lib/libSDL.dll.a")

# SDL's entry shim: its main() sets SDL up and calls the program's main, renamed SDL_main by SDL.h.
# Order matters to the linker: the shim needs SDL after it.
add_library(norvo_sdl_main INTERFACE IMPORTED)
set_target_properties(norvo_sdl_main PROPERTIES
  INTERFACE_LINK_LIBRARIES "mingw32;${NORVO_SDL_PREFIX}/lib/libSDLmain.a;${NORVO_SDL_PREFIX}/lib/libSDL.dll.a")

# zlib, libpng and FreeType for Windows: static libraries, each from its own prefix (built by
# scripts/platforms/windows.sh), searched for like the cross environment's own libraries. FreeType
# reads compressed fonts with zlib and colour bitmaps with libpng, and libpng needs zlib: their static
# libraries bring the others along.
set(NORVO_ZLIB_PREFIX "" CACHE PATH "zlib for Windows: the prefix holding include/zlib.h and lib/libz.a")
set(NORVO_PNG_PREFIX "" CACHE PATH "libpng for Windows: the prefix holding include/png.h and lib/libpng16.a")
set(NORVO_FREETYPE_PREFIX "" CACHE PATH "FreeType for Windows: the prefix holding include/freetype2 and lib/libfreetype.a")
set(_norvo_windows_libs)
if(NORVO_WITH_PNG OR NORVO_WITH_FREETYPE)
  list(APPEND _norvo_windows_libs "ZLIB:include/zlib.h" "PNG:include/png.h")
endif()
if(NORVO_WITH_FREETYPE)
  list(APPEND _norvo_windows_libs "FREETYPE:include/freetype2/ft2build.h")
endif()
foreach(_norvo_lib ${_norvo_windows_libs})
  string(REPLACE ":" ";" _norvo_lib "${_norvo_lib}")
  list(GET _norvo_lib 0 _norvo_name)
  list(GET _norvo_lib 1 _norvo_file)
  if(NOT EXISTS "${NORVO_${_norvo_name}_PREFIX}/${_norvo_file}")
    message(FATAL_ERROR "${_norvo_name} for Windows not found: no ${_norvo_file} under NORVO_${_norvo_name}_PREFIX="
                        "'${NORVO_${_norvo_name}_PREFIX}' (scripts/platforms/windows.sh builds it; or turn "
                        "NORVO_WITH_FREETYPE and NORVO_WITH_PNG off)")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${NORVO_${_norvo_name}_PREFIX}")
endforeach()
if(NORVO_WITH_FREETYPE)
  find_package(PNG REQUIRED)
  find_package(Freetype REQUIRED)
  set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES PNG::PNG)
endif()

add_link_options(-static)

# Narrow strings are UTF-8 everywhere in the engine, file names included: every program carries a
# manifest that makes UTF-8 its code page (Windows 10 version 1903 and later; older versions keep
# the system's code page). The resource object is made here, once, and linked into every program.
configure_file(${CMAKE_CURRENT_LIST_DIR}/utf8-code-page.manifest ${CMAKE_BINARY_DIR}/utf8-code-page.manifest COPYONLY)
file(WRITE ${CMAKE_BINARY_DIR}/utf8-code-page.rc "1 24 \"utf8-code-page.manifest\"\n")
execute_process(COMMAND ${CMAKE_RC_COMPILER} -O coff -i utf8-code-page.rc -o utf8-code-page.o
                WORKING_DIRECTORY ${CMAKE_BINARY_DIR} RESULT_VARIABLE _norvo_rc_result ERROR_VARIABLE _norvo_rc_error)
if(NOT _norvo_rc_result EQUAL 0)
  message(FATAL_ERROR "The resource compiler ${CMAKE_RC_COMPILER} failed on the program manifest: ${_norvo_rc_error}")
endif()
add_link_options(${CMAKE_BINARY_DIR}/utf8-code-page.o)

# The installed package (the SDK zip) holds what a program needs to build against the static
# libraries on Windows: SDL 1.2 (headers, import library, entry shim, SDL.dll), the static FreeType,
# libpng, zlib, HarfBuzz and FriBidi with their headers, the manifest resource, and the package
# file's Windows part, which makes imported targets of them all (see NorvoConfigWindows.cmake).
# (HarfBuzz's and FriBidi's prefixes are read by cmake/NorvoShaping.cmake.)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/NorvoConfigWindows.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Norvo
        COMPONENT dev)
install(FILES ${CMAKE_BINARY_DIR}/utf8-code-page.o DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME norvo-utf8-code-page.o
        COMPONENT dev)
install(FILES ${NORVO_SDL_DLL} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
install(FILES ${NORVO_SDL_PREFIX}/lib/libSDL.dll.a ${NORVO_SDL_PREFIX}/lib/libSDLmain.a
        DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(DIRECTORY ${NORVO_SDL_PREFIX}/include/SDL DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
if(NORVO_WITH_PNG OR NORVO_WITH_FREETYPE)
  install(FILES ${NORVO_ZLIB_PREFIX}/lib/libz.a ${NORVO_PNG_PREFIX}/lib/libpng16.a
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(FILES ${NORVO_ZLIB_PREFIX}/include/zlib.h ${NORVO_ZLIB_PREFIX}/include/zconf.h
                ${NORVO_PNG_PREFIX}/include/png.h ${NORVO_PNG_PREFIX}/include/pngconf.h
                ${NORVO_PNG_PREFIX}/include/pnglibconf.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
endif()
if(NORVO_WITH_FREETYPE)
  install(FILES ${NORVO_FREETYPE_PREFIX}/lib/libfreetype.a DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(DIRECTORY ${NORVO_FREETYPE_PREFIX}/include/freetype2 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
endif()
if(NORVO_WITH_SHAPING)
  install(FILES ${NORVO_HARFBUZZ_PREFIX}/lib/libharfbuzz.a ${NORVO_FRIBIDI_PREFIX}/lib/libfribidi.a
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(DIRECTORY ${NORVO_HARFBUZZ_PREFIX}/include/harfbuzz ${NORVO_FRIBIDI_PREFIX}/include/fribidi
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
endif()

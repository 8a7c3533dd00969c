# Windows (cross-built with MinGW-w64): SDL 1.2 from the prefix NORVO_SDL_PREFIX, built by
# scripts/windows.sh, with SDL.dll as the only DLL a program needs beside the system's: the C and
# C++ run-times and the thread library are linked statically.
set(NORVO_SDL_PREFIX "" CACHE PATH "SDL 1.2 for Windows: the prefix holding include/SDL and lib/libSDL.dll.a")
foreach(file include/SDL/SDL.h lib/libSDL.dll.a lib/libSDLmain.a bin/SDL.dll)
  if(NOT EXISTS "${NORVO_SDL_PREFIX}/${file}")
    message(FATAL_ERROR "SDL 1.2 for Windows not found: no ${file} under NORVO_SDL_PREFIX='${NORVO_SDL_PREFIX}' "
                        "(scripts/windows.sh builds it)")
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

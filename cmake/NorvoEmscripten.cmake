# The browser build (emcmake cmake): emscripten's own SDL 1.2 and its WebGL, with no threads, no
# GLU and no pkg-config; FreeType, libpng and zlib, when turned on, from prefixes of their own.
# Programs come out as .js and .wasm beside each other.

# emscripten's SDL 1.2 is part of its run-time: emcc finds the headers and links it by itself. The
# same target names as elsewhere, so every target links them alike.
add_library(PkgConfig::SDL INTERFACE IMPORTED)
if(NOT TARGET OpenGL::GL)
  add_library(OpenGL::GL INTERFACE IMPORTED)
endif()
# There is no GLU: its one use, the text of a GL error code, is the engine's own table in this build.
add_library(OpenGL::GLU INTERFACE IMPORTED)

# emcc runs its JavaScript tools (the optimiser, at link time) under whichever node comes first on the
# PATH, which finds Debian's JavaScript modules only when told where they are: every link is told.
include(${CMAKE_CURRENT_LIST_DIR}/NorvoWebNode.cmake)

# zlib, libpng and FreeType built with emscripten, each in its own prefix (NORVO_ZLIB_PREFIX,
# NORVO_PNG_PREFIX, NORVO_FREETYPE_PREFIX), searched for like emscripten's own libraries; HarfBuzz and
# FriBidi likewise (NORVO_HARFBUZZ_PREFIX, NORVO_FRIBIDI_PREFIX; their targets: NorvoShaping.cmake).
set(NORVO_ZLIB_PREFIX "" CACHE PATH "zlib for the browser: the prefix holding include/zlib.h and lib/libz.a")
set(NORVO_PNG_PREFIX "" CACHE PATH "libpng for the browser: the prefix holding include/png.h and lib/libpng16.a")
set(NORVO_FREETYPE_PREFIX "" CACHE PATH
    "FreeType for the browser: the prefix holding include/freetype2 and lib/libfreetype.a")
set(_norvo_web_libs)
if(NORVO_WITH_PNG OR NORVO_WITH_FREETYPE)
  list(APPEND _norvo_web_libs "ZLIB:include/zlib.h" "PNG:include/png.h")
endif()
if(NORVO_WITH_FREETYPE)
  list(APPEND _norvo_web_libs "FREETYPE:include/freetype2/ft2build.h")
endif()
if(NORVO_WITH_SHAPING)
  list(APPEND _norvo_web_libs "HARFBUZZ:include/harfbuzz/hb.h" "FRIBIDI:include/fribidi/fribidi.h")
endif()
foreach(_norvo_lib ${_norvo_web_libs})
  string(REPLACE ":" ";" _norvo_lib "${_norvo_lib}")
  list(GET _norvo_lib 0 _norvo_name)
  list(GET _norvo_lib 1 _norvo_file)
  if(NOT EXISTS "${NORVO_${_norvo_name}_PREFIX}/${_norvo_file}")
    message(FATAL_ERROR "${_norvo_name} for the browser not found: no ${_norvo_file} under NORVO_${_norvo_name}_PREFIX="
                        "'${NORVO_${_norvo_name}_PREFIX}' (build it with emscripten from Debian's sources, as "
                        "norvo_web_setup in scripts/platforms/web.sh does; or turn NORVO_WITH_FREETYPE, NORVO_WITH_PNG "
                        "and NORVO_WITH_SHAPING off)")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${NORVO_${_norvo_name}_PREFIX}")
endforeach()
if(NORVO_WITH_FREETYPE)
  # FreeType reads compressed fonts with zlib and colour bitmaps with libpng: its static library
  # brings them along.
  find_package(PNG REQUIRED)
  find_package(Freetype REQUIRED)
  set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES PNG::PNG)
endif()
# The installed engine carries their headers and static libraries, where its package finds them, and
# their licence texts (share/licenses/<library>/), which a program shipping them must carry too.
foreach(_norvo_lib ${_norvo_web_libs})
  string(REGEX REPLACE ":.*" "" _norvo_name "${_norvo_lib}")
  install(DIRECTORY "${NORVO_${_norvo_name}_PREFIX}/include/" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
  install(DIRECTORY "${NORVO_${_norvo_name}_PREFIX}/lib/" DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
          FILES_MATCHING PATTERN "*.a")
  if(IS_DIRECTORY "${NORVO_${_norvo_name}_PREFIX}/share/licenses")
    install(DIRECTORY "${NORVO_${_norvo_name}_PREFIX}/share/licenses/" DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses
            COMPONENT dev)
  endif()
endforeach()

# The link options every program of the engine needs in a browser, carried by Norvo::Graphics (and
# so by its installed package): the fixed-function drawing and the unversioned GLSL 1.10 shaders run
# on WebGL through emscripten's GL emulation; a WebGL 2 build knows every entry point the GL context
# table asks for (the six non-square matrix setters are missing from WebGL 1, and nothing of the
# engine calls them); the page may hand the program the context it made, WebGL 2 where the browser
# has it and WebGL 1 where not (norvo_web_page does); and memory grows as pictures and archives need
# it, up to the browser's limit for the page.
set(NORVO_WEB_LINK_OPTIONS "SHELL:-s LEGACY_GL_EMULATION=1" "SHELL:-s MAX_WEBGL_VERSION=2"
                           "SHELL:-s GL_PREINITIALIZED_CONTEXT=1" "SHELL:-s ALLOW_MEMORY_GROWTH=1")

# Programs run under node (the tests, and the build's own tools: norvo-pak, the game's icon): its
# file system is the host's, 3.1.6's asynchronous start-up cannot load a .wasm file in node 20, exit()
# ends the program at once, and the whole 4 GiB that wasm32 can address is there for the tests of the
# largest pictures.
set(NORVO_WEB_NODE_LINK_OPTIONS "SHELL:-s NODERAWFS=1" "SHELL:-s WASM_ASYNC_COMPILATION=0"
                                "SHELL:-s EXIT_RUNTIME=1" "SHELL:-s MAXIMUM_MEMORY=4GB"
                                "SHELL:-s ALLOW_MEMORY_GROWTH=1")

# norvo_web_host_program(<target>): <target> is a program the build itself runs on this machine,
# under node: a custom command or test naming it runs it there.
function(norvo_web_host_program target)
  target_link_options(${target} PRIVATE ${NORVO_WEB_NODE_LINK_OPTIONS} "SHELL:-s ENVIRONMENT=node")
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${NORVO_WEB_NODE}")
endfunction()

# The page of each browser program (norvo_web_page), and the data that goes into it (norvo_web_data).
include(${CMAKE_CURRENT_LIST_DIR}/NorvoWebPage.cmake)

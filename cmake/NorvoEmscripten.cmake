# The browser build (emcmake cmake): emscripten's own SDL 1.2 and its WebGL, with no threads, no
# GLU and no pkg-config. Programs come out as .js and .wasm beside each other.

# emscripten's SDL 1.2 is part of its run-time: emcc finds the headers and links it by itself. The
# same target names as elsewhere, so every target links them alike.
add_library(PkgConfig::SDL INTERFACE IMPORTED)
if(NOT TARGET OpenGL::GL)
  add_library(OpenGL::GL INTERFACE IMPORTED)
endif()
# There is no GLU: its one use, the text of a GL error code, is the engine's own table in this build.
add_library(OpenGL::GLU INTERFACE IMPORTED)

# The link options every program of the engine needs in a browser, carried by Norvo::Graphics (and
# so by its installed package): the fixed-function drawing and the unversioned GLSL 1.10 shaders run
# on WebGL through emscripten's GL emulation; a WebGL 2 build knows every entry point the GL context
# table asks for (the six non-square matrix setters are missing from WebGL 1); and memory grows as
# pictures and archives need it, up to the browser's limit for the page.
set(NORVO_WEB_LINK_OPTIONS "SHELL:-s LEGACY_GL_EMULATION=1" "SHELL:-s MAX_WEBGL_VERSION=2"
                           "SHELL:-s ALLOW_MEMORY_GROWTH=1")

# Test programs run under node: its file system is the host's, 3.1.6's asynchronous start-up cannot
# load a .wasm file in node 20, exit() ends the program at once, and the whole 4 GiB that wasm32 can
# address is there for the tests of the largest pictures.
set(NORVO_WEB_NODE_LINK_OPTIONS "SHELL:-s NODERAWFS=1" "SHELL:-s WASM_ASYNC_COMPILATION=0"
                                "SHELL:-s EXIT_RUNTIME=1" "SHELL:-s MAXIMUM_MEMORY=4GB")

# The page of each browser program (norvo_web_page).
include(${CMAKE_CURRENT_LIST_DIR}/NorvoWebPage.cmake)

# norvo_web_page(<target> <page> <title> <ready text> <ended text>): writes the web page that runs the
# browser program <target> (an emscripten build's <target>.js and .wasm beside it) as <page> in the
# current build folder: the 640 by 480 canvas, centred, with the keys going to the program while it
# has the focus, and a status line that says "Loading...", then <ready text> once the program runs and
# <ended text> when it has ended; and one readable message for each way it cannot run (no WebGL, a
# lost WebGL context, a page opened from a file, a fatal error). The texts are HTML attribute text.
# Part of the engine's build and of its installed CMake package.
set(NORVO_WEB_PAGE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/norvo-web-page.html.in)

function(norvo_web_page target page title ready ended)
  set(NORVO_PAGE_SCRIPT ${target}.js)
  set(NORVO_PAGE_TITLE ${title})
  set(NORVO_PAGE_READY ${ready})
  set(NORVO_PAGE_ENDED ${ended})
  configure_file(${NORVO_WEB_PAGE_TEMPLATE} ${CMAKE_CURRENT_BINARY_DIR}/${page} @ONLY)
endfunction()

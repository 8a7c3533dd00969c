# node for the browser build: emcc runs its JavaScript tools (the optimiser, at link time) under
# whichever node comes first on the PATH, which finds Debian's JavaScript modules only when told where
# they are, so every link that CMake runs is told (NODE_PATH); and NORVO_WEB_NODE, the node that runs
# the build's own programs. Part of the engine's build and of its installed CMake package.
find_program(NORVO_WEB_NODE NAMES node nodejs DOC "node, which runs emscripten's tools and the build's own programs")
if(NOT DEFINED NORVO_WEB_NODE_PATH)
  set(NORVO_WEB_NODE_PATH "$ENV{NODE_PATH}")
  if(IS_DIRECTORY /usr/share/nodejs)
    list(PREPEND NORVO_WEB_NODE_PATH /usr/share/nodejs)
  endif()
  list(REMOVE_DUPLICATES NORVO_WEB_NODE_PATH)
  string(REPLACE ";" ":" NORVO_WEB_NODE_PATH "${NORVO_WEB_NODE_PATH}")
  set(NORVO_WEB_NODE_PATH "${NORVO_WEB_NODE_PATH}" CACHE STRING "NODE_PATH for emcc's links: where node finds its modules")
endif()
foreach(_norvo_lang C CXX)
  if(NORVO_WEB_NODE_PATH AND NOT CMAKE_${_norvo_lang}_LINKER_LAUNCHER)
    set(CMAKE_${_norvo_lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${NORVO_WEB_NODE_PATH}")
  endif()
endforeach()

# The web page of a Norvo program built for the browser, and the data that goes into its file system.
# Part of the engine's build and of its installed CMake package.
#
# norvo_web_page(<target> <page> <title> <ready text> <ended text>
#                [TOUCH_KEYS <group>:<key>:<label>...] [OFFLINE] [ICONS <file>...])
#   Writes <page> into the current build folder: the page that runs the browser program <target> (an
#   emscripten build's <target>.js and .wasm beside it). Its canvas is scaled to the largest box of the
#   program's shape that the window holds, in whole device pixels and without blurring; below it a
#   status line says "Loading...", then <ready text> once the program runs and <ended text> when it has
#   ended, and one readable message for each way it cannot run (no WebGL, a lost WebGL context, a page
#   opened from a file, a program that stopped, with its reason); a full-screen control sits beside it.
#   Keys reach the program after any click on the page and never scroll it while the program runs.
#   The texts are HTML text.
#   TOUCH_KEYS: on-screen keys, shown only where touch is the input: each sends the program the key
#     events of <key> ("ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Space", "Enter",
#     "Escape", or a letter or digit) while a finger stays on it, several at once. <group> places it:
#     "left" and "right" for the thumbs' clusters beside or below the canvas, "menu" for the row
#     of other keys. A key pressed and let go at once is still held for two frames of a 30-frame
#     loop, and pressed again only after as long again, so that the program sees every press.
#   OFFLINE: a web app manifest (<page name>.webmanifest) and a service worker (<page name>-sw.js)
#     that keeps the page's files, so that once opened the page plays without a network and can be
#     added to a phone's home screen (one such page per folder: the worker serves the folder). ICONS: PNG files named <name>-<size>.png, or SVG files, for the
#     manifest and the page's icon (copied beside the page).
#
# norvo_web_data(<target> <file or folder>[@<path in the program>]...)
#   Puts files into the browser program's file system, where the program finds them as on a disk:
#   archives to mount, fonts, pictures. A relative source is taken from the current source folder; the
#   path in the program is relative to its working directory and defaults to the source's name. They
#   are packed at link time into <target>.data, which the page loads before the program starts (and
#   which the OFFLINE service worker keeps too).
set(NORVO_WEB_PAGE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/norvo-web-page.html.in)
set(NORVO_WEB_WORKER_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/norvo-web-worker.js.in)

function(norvo_web_page target page title ready ended)
  cmake_parse_arguments(PARSE_ARGV 5 arg "OFFLINE" "" "TOUCH_KEYS;ICONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "norvo_web_page: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(stem ${page} NAME_WE)
  set(NORVO_PAGE_SCRIPT ${target}.js)
  set(NORVO_PAGE_TITLE ${title})
  set(NORVO_PAGE_READY ${ready})
  set(NORVO_PAGE_ENDED ${ended})

  # The on-screen keys, one button each in its group's cluster.
  set(groups "")
  foreach(entry IN LISTS arg_TOUCH_KEYS)
    if(NOT entry MATCHES "^(left|right|menu):([^:]+):(.+)$")
      message(FATAL_ERROR "norvo_web_page: TOUCH_KEYS entry \"${entry}\" is not <left|right|menu>:<key>:<label>")
    endif()
    set(group ${CMAKE_MATCH_1})
    string(APPEND buttons_${group} "<button type=\"button\" data-key=\"${CMAKE_MATCH_2}\">${CMAKE_MATCH_3}</button>")
    list(APPEND groups ${group})
  endforeach()
  list(REMOVE_DUPLICATES groups)
  set(NORVO_PAGE_CONTROLS "")
  foreach(group IN LISTS groups)
    string(APPEND NORVO_PAGE_CONTROLS "<div class=\"pad\" id=\"pad-${group}\">${buttons_${group}}</div>")
  endforeach()

  # Offline play: the manifest, its icons, and the worker that keeps every file the page loads.
  set(NORVO_PAGE_HEAD "")
  set(NORVO_PAGE_WORKER "")
  set(files "\"${page}\"" "\"${target}.js\"" "\"${target}.wasm\"")
  set(icons "")
  foreach(icon IN LISTS arg_ICONS)
    get_filename_component(name ${icon} NAME)
    get_filename_component(icon ${icon} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(name MATCHES "-([0-9]+)\\.png$")
      set(sizes "${CMAKE_MATCH_1}x${CMAKE_MATCH_1}")
      set(type image/png)
    elseif(name MATCHES "\\.svg$")
      set(sizes any)
      set(type image/svg+xml)
    else()
      message(FATAL_ERROR "norvo_web_page: icon ${name} is neither <name>-<size>.png nor .svg")
    endif()
    list(APPEND icons "{\"src\": \"${name}\", \"sizes\": \"${sizes}\", \"type\": \"${type}\"}")
    list(APPEND files "\"${name}\"")
    if(NOT icon STREQUAL "${CMAKE_CURRENT_BINARY_DIR}/${name}")
      add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}
                         COMMAND ${CMAKE_COMMAND} -E copy_if_different ${icon} ${CMAKE_CURRENT_BINARY_DIR}/${name}
                         DEPENDS ${icon} VERBATIM)
    endif()
    list(APPEND icon_outputs ${CMAKE_CURRENT_BINARY_DIR}/${name})
    if(NOT NORVO_PAGE_HEAD)
      set(NORVO_PAGE_HEAD "<link rel=\"icon\" href=\"${name}\">")
    endif()
  endforeach()
  if(icon_outputs)
    add_custom_target(${target}_web_icons ALL DEPENDS ${icon_outputs})
    add_dependencies(${target} ${target}_web_icons)
  endif()
  if(arg_OFFLINE)
    set(manifest ${stem}.webmanifest)
    set(worker ${stem}-sw.js)
    list(APPEND files "\"${manifest}\"")
    string(APPEND NORVO_PAGE_HEAD "<link rel=\"manifest\" href=\"${manifest}\">")
    set(NORVO_PAGE_WORKER ${worker})
    # A page named index.html is opened by its folder's address too.
    if(page STREQUAL "index.html")
      set(start ./)
    else()
      set(start ${page})
    endif()
    list(JOIN icons ", " icons)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${manifest} CONTENT
"{
  \"name\": \"${title}\",
  \"short_name\": \"${title}\",
  \"start_url\": \"${start}\",
  \"scope\": \"./\",
  \"display\": \"fullscreen\",
  \"background_color\": \"#181818\",
  \"theme_color\": \"#181818\",
  \"icons\": [${icons}]
}
")
    # The data file exists once norvo_web_data has been called for the target, before or after this.
    list(JOIN files ", " NORVO_PAGE_FILES)
    string(APPEND NORVO_PAGE_FILES "$<$<BOOL:$<TARGET_PROPERTY:${target},NORVO_WEB_DATA>>:, \"${target}.data\">")
    set(NORVO_PAGE_CACHE "norvo-page-${stem}")
    configure_file(${NORVO_WEB_WORKER_TEMPLATE} ${CMAKE_CURRENT_BINARY_DIR}/${worker}.in @ONLY)
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${worker} INPUT ${CMAKE_CURRENT_BINARY_DIR}/${worker}.in)
  endif()
  if(NOT NORVO_PAGE_HEAD MATCHES "rel=\"icon\"")
    # No icon: the browser is told so, rather than asking the server for one.
    string(PREPEND NORVO_PAGE_HEAD "<link rel=\"icon\" href=\"data:,\">")
  endif()
  configure_file(${NORVO_WEB_PAGE_TEMPLATE} ${CMAKE_CURRENT_BINARY_DIR}/${page} @ONLY)
  # Every file the page needs, one name a line, for whoever ships it.
  if(arg_OFFLINE)
    list(APPEND files "\"${worker}\"")
  endif()
  list(JOIN files "\n" list)
  string(REPLACE "\"" "" list "${list}")
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${stem}.files
       CONTENT "${list}$<$<BOOL:$<TARGET_PROPERTY:${target},NORVO_WEB_DATA>>:\n${target}.data>\n")
endfunction()

function(norvo_web_data target)
  foreach(item IN LISTS ARGN)
    if(item MATCHES "^(.*)@([^@]*)$")
      set(source ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
    else()
      set(source ${item})
      get_filename_component(name ${item} NAME)
    endif()
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_options(${target} PRIVATE "SHELL:--preload-file \"${source}@${name}\"")
    # Relinked when a file changes (a folder's files as they are now).
    if(IS_DIRECTORY ${source})
      file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${source}/*)
    else()
      set(inputs ${source})
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${inputs})
  endforeach()
  set_property(TARGET ${target} PROPERTY NORVO_WEB_DATA ON)
endfunction()

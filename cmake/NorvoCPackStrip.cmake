# Run by CPack on what it installed, before it packs it (CPACK_PRE_BUILD_SCRIPTS): strips the
# binaries as Debian's own packages are stripped, so that they carry no symbol tables or debugging
# information and no compiler notes; static libraries keep the symbols a program links against.
find_program(_norvo_strip strip REQUIRED)
file(GLOB_RECURSE _norvo_files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(_norvo_file ${_norvo_files})
  if(IS_SYMLINK "${_norvo_file}")
    continue()
  endif()
  file(READ "${_norvo_file}" _norvo_magic LIMIT 8 HEX)
  set(_norvo_options)
  if(_norvo_magic MATCHES "^7f454c46")  # ELF: a program
    set(_norvo_options --remove-section=.comment --remove-section=.note)
  elseif(_norvo_magic STREQUAL "213c617263683e0a")  # "!<arch>\n": a static library
    set(_norvo_options --strip-debug --remove-section=.comment --remove-section=.note --enable-deterministic-archives)
  else()
    continue()
  endif()
  execute_process(COMMAND ${_norvo_strip} ${_norvo_options} "${_norvo_file}" RESULT_VARIABLE _norvo_result
                  ERROR_VARIABLE _norvo_error)
  if(NOT _norvo_result EQUAL 0)
    message(FATAL_ERROR "strip failed on ${_norvo_file}: ${_norvo_error}")
  endif()
endforeach()

# The pkg-config file norvo.pc, the documentation every Linux install carries (manual pages; each
# Debian package's changelog and copyright) and the Debian packages made by CPack: rocksplitter (the
# game, its desktop entry, icons and listing), libnorvo-dev (headers, static libraries, CMake package,
# norvo.pc, the examples' sources) and libnorvo-dev-bin (norvo-pak). Included from the top-level
# CMakeLists.txt.

# pkg-config modules the libraries use. The libraries are static archives, so everything they use must
# reach the consumer's link line: the modules go in Requires (Requires.private would reach it only
# with --static). Optional dependencies append their module here.
set(NORVO_PC_REQUIRES sdl gl glu)
if(NORVO_WITH_FREETYPE)
  list(APPEND NORVO_PC_REQUIRES freetype2)
endif()
if(NORVO_WITH_PNG)
  list(APPEND NORVO_PC_REQUIRES libpng)
endif()
if(NORVO_WITH_SHAPING)
  list(APPEND NORVO_PC_REQUIRES harfbuzz fribidi)
endif()
list(JOIN NORVO_PC_REQUIRES ", " NORVO_PC_REQUIRES_LINE)
# The file finds its folders from its own place, so that an installed tree may be moved or unpacked
# anywhere; pkg-config's --define-prefix, which takes the prefix to be two folders up, changes nothing.
file(RELATIVE_PATH NORVO_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH NORVO_PC_TO_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH NORVO_PC_TO_INCLUDEDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_INCLUDEDIR})
foreach(var NORVO_PC_TO_PREFIX NORVO_PC_TO_LIBDIR NORVO_PC_TO_INCLUDEDIR)
  string(REGEX REPLACE "/$" "" ${var} "${${var}}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/norvo.pc.in ${CMAKE_CURRENT_BINARY_DIR}/norvo.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/norvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
install(FILES examples/hello_text.cpp examples/archive_tour.cpp examples/console_channels.cpp
              examples/truetype_text.cpp
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libnorvo-dev/examples COMPONENT dev)

if(WIN32)
  return()  # the Windows build ships as a zip made by package.sh
endif()

# Each package, by component: its name and its manual pages (the section is the file's extension).
set(NORVO_DEB_game rocksplitter)
set(NORVO_DEB_dev libnorvo-dev)
set(NORVO_DEB_tools libnorvo-dev-bin)
set(NORVO_MAN_game game/rocksplitter.6)
set(NORVO_MAN_tools tools/norvo-pak.1)

# Manual pages and changelogs go compressed (gzip -9n: the smallest file, no name or time inside, so
# that every build gives the same bytes), made at build time.
set(NORVO_PACKAGE_DOCS)
function(norvo_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${source} ${output}
                     DEPENDS ${source} VERBATIM)
  set(NORVO_PACKAGE_DOCS ${NORVO_PACKAGE_DOCS} ${output} PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
norvo_gzip(${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
foreach(component game dev tools)
  set(package ${NORVO_DEB_${component}})
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  foreach(page ${NORVO_MAN_${component}})
    get_filename_component(name ${page} NAME)
    string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
    norvo_gzip(${CMAKE_CURRENT_SOURCE_DIR}/${page} ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
            COMPONENT ${component})
  endforeach()
endforeach()
add_custom_target(norvo_package_docs ALL DEPENDS ${NORVO_PACKAGE_DOCS})
if(TARGET install_install_test)  # it installs the whole build tree
  add_dependencies(install_install_test norvo_package_docs)
endif()

set(CPACK_PACKAGE_VENDOR "The Rock Splitter developers")
set(CPACK_PACKAGE_CONTACT "Rock Splitter developers <developers@rocksplitter.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL game dev tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # NAME_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SOURCE rocksplitter)
# The libraries each program runs with, found by dpkg-shlibdeps (the game's own list is made in
# NorvoCPackConfig.cmake, see there).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GAME_PACKAGE_SHLIBDEPS OFF)
# Binaries as Debian ships them: no symbol tables, no compiler notes (the strip is in
# NorvoCPackStrip.cmake, run on what CPack installed before it packs it).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/NorvoCPackStrip.cmake)
# Which packages may be installed for several architectures at once (the libraries and their files,
# alike on every architecture but for the architecture's own folder) or serve every architecture
# (a program); CPack cannot write the field: NorvoCPackMultiArch.cmake adds it to the packages made.
set(CPACK_NORVO_MULTI_ARCH libnorvo-dev=same libnorvo-dev-bin=foreign)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/NorvoCPackMultiArch.cmake)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME rocksplitter)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_COMPONENT_GAME_DESCRIPTION "single-window arcade game: split the drifting rocks
Your ship turns, thrusts and fires at drifting rocks. A rock that is shot
splits into two smaller ones, down to a smallest size that simply breaks
up; a rock that touches your ship destroys it. Clear the field to win.
Plays with the keyboard in a 640 by 480 OpenGL window.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libnorvo-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# What a program built against the static libraries compiles and links with, and the archive tool
# (in a package of its own: a program in /usr/bin differs between architectures, which a package
# installed for several at once may not hold).
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "libsdl1.2-compat-dev | libsdl1.2-dev, libgl-dev, libglu1-mesa-dev, pkg-config, libnorvo-dev-bin (= ${PROJECT_VERSION})")
if(NORVO_WITH_FREETYPE)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", libfreetype-dev")
endif()
if(NORVO_WITH_PNG)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", libpng-dev")
endif()
if(NORVO_WITH_SHAPING)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", libharfbuzz-dev, libfribidi-dev")
endif()
# The TrueType example loads DejaVu Sans.
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "fonts-dejavu-core")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Rock Splitter's engine, Norvo: headers and static libraries
A threaded console with named log channels, threads and locks, byte-string
and text-encoding functions, an RGBA image with TGA and PNG readers and a
TGA writer, a file system that merges the disk with mounted archives,
bitmap and TrueType fonts, text layout and a shader text renderer on
OpenGL 2.1 and SDL 1.2. Use it with find_package(Norvo) or pkg-config norvo.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME libnorvo-dev-bin)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Rock Splitter's engine, Norvo: the archive tool norvo-pak
norvo-pak creates, lists, prints and extracts the flat archive files that
the Norvo engine mounts and reads as if they lay on disk.")

# The game's dependencies, worked out when CPack runs (see the file).
if(TARGET rocksplitter)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/NorvoCPackConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/cpack-config.in
                 @ONLY)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/cpack-config.cmake
       INPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/cpack-config.in)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/packaging/cpack-config.cmake)
endif()

include(CPack)

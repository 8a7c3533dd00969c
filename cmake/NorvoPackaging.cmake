# The pkg-config file norvo.pc and the Debian packages made by CPack: rocksplitter (the game, its
# desktop entry and icon) and libnorvo-dev (headers, static libraries, CMake package, norvo.pc,
# norvo-pak, the examples' sources). Included from the top-level CMakeLists.txt.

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
list(JOIN NORVO_PC_REQUIRES ", " NORVO_PC_REQUIRES_LINE)
file(RELATIVE_PATH NORVO_PC_PREFIX_FROM_PCFILEDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" NORVO_PC_PREFIX_FROM_PCFILEDIR "${NORVO_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/norvo.pc.in ${CMAKE_CURRENT_BINARY_DIR}/norvo.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/norvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
install(FILES examples/hello_text.cpp examples/archive_tour.cpp examples/console_channels.cpp
              examples/truetype_text.cpp
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libnorvo-dev/examples COMPONENT dev)

set(CPACK_PACKAGE_VENDOR "Rock Splitter")
set(CPACK_PACKAGE_CONTACT "Rock Splitter developers <rocksplitter@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL game dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # NAME_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME rocksplitter)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_COMPONENT_GAME_DESCRIPTION "single-window arcade game: split the drifting rocks
Your ship turns, thrusts and fires at drifting rocks. A rock that is shot splits into two smaller
ones, down to a smallest size that simply breaks up; a rock that touches your ship destroys it.
Clear the field to win. Plays with the keyboard in a 640 by 480 OpenGL window.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libnorvo-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# Beside what norvo-pak runs on: what a program built against the static libraries compiles and
# links with.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libsdl1.2-compat-dev | libsdl1.2-dev, libgl-dev, libglu1-mesa-dev, pkg-config")
if(NORVO_WITH_FREETYPE)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", libfreetype-dev")
endif()
if(NORVO_WITH_PNG)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", libpng-dev")
endif()
set(CPACK_COMPONENT_DEV_DESCRIPTION "Rock Splitter's engine, Norvo: headers and static libraries
A threaded console with named log channels, threads and locks, byte-string and text-encoding
functions, an RGBA image with TGA and PNG readers and a TGA writer, a file system that merges the disk with
mounted archives, bitmap and TrueType fonts, text layout and a shader text renderer on OpenGL 2.1 and SDL 1.2.
Use it with find_package(Norvo) or pkg-config norvo.")

include(CPack)

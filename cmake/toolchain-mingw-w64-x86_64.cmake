# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (posix thread model). Test and
# tool executables run under Wine through the emulator setting, so CTest can run them here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers come from the cross environment only; programs (cmake, pkg-config) from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine's loader behind scripts/wine64, which keeps it from a start-up failure of its own.
get_filename_component(_norvo_wine64 "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine64" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_norvo_wine64}")

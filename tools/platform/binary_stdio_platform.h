// Command-line tools: standard streams that pass bytes through unchanged, so that an entry written
// to standard output (norvo-pak cat) arrives in a file or pipe byte for byte on every platform.
// Implemented in binary_stdio_posix.cpp and binary_stdio_win32.cpp, one chosen by CMake.
#pragma once

namespace Norvo {
namespace Platform {

// Puts standard input, output and error into binary mode. Call before anything is written.
void useBinaryStandardStreams();

}  // namespace Platform
}  // namespace Norvo

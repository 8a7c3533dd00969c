// File system paths: internal helpers shared by the path functions, the archive and the platform
// layers. Depends on nothing but the standard string.
#pragma once

#include <string>

namespace Norvo {
namespace FileSystem {

// Both the slash and the backslash separate path components, on every platform.
inline bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// True when path is already in normalised form and has no "." or ".." component at all (the common
// case of names that were normalised before): normalizePath would return it unchanged.
bool isPlainNormalized(const std::string& path);

}  // namespace FileSystem
}  // namespace Norvo

// File system paths: internal helpers shared by the path functions and the archive.
// Depends on nothing but the standard string.
#pragma once

#include <string>

namespace Norvo {
namespace FileSystem {

// True when path is already in normalised form and has no "." or ".." component at all (the common
// case of names that were normalised before): normalizePath would return it unchanged.
bool isPlainNormalized(const std::string& path);

}  // namespace FileSystem
}  // namespace Norvo

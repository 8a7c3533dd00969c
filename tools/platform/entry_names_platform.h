// Command-line tools: what this platform cannot write as a file faithfully (names that it maps to a
// device or trims, paths past its limit), and which file a path lands on, so that norvo-pak extract
// never writes two entries to one file. Implemented in entry_names_posix.cpp and
// entry_names_win32.cpp, one chosen by CMake.
#pragma once

#include <string>

namespace Norvo {
namespace Platform {

// Why the entry name (normalised: components joined by '/') cannot be written here as the file
// target under that name, or "" when it can. The reason reads after "refused entry 'NAME': ".
std::string unwritableEntryReason(const std::string& name, const std::string& target);

// The identity of the existing file at path (its device or volume and its file number), or "" when
// there is none. Two paths with one identity are one file.
std::string fileIdentity(const std::string& path);

}  // namespace Platform
}  // namespace Norvo

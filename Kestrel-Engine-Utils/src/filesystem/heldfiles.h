// File system: disk files held open for reading in parts (PartReader's), at most
// PartReader::kMaxOpenFiles at once among all readers. Depends on the source interface.
#pragma once

#include <string>

#include "filesystem/source.h"

namespace Norvo {
namespace FileSystem {
namespace detail {

// Opens the disk file at path to be read in parts. False when it cannot be opened (the next source
// is asked); true otherwise, with part null when the file holds nothing the file system can describe
// (no bytes, or more than a 32-bit count), and size its length.
bool openHeldFile(const std::string& path, PartSource*& part, int64_t& size);

}  // namespace detail
}  // namespace FileSystem
}  // namespace Norvo

// File system sources: a mounted archive, which owns its read-mode Archive and answers lookups through
// it. Depends on the archive class and the source interface.
#pragma once

#include <memory>
#include <string>

#include "filesystem/source.h"
#include "kestrelengine/archive.h"

namespace Norvo {
namespace FileSystem {
namespace detail {

// Called only under the lock over the mounted archives, as the archive is not thread-safe.
class ArchiveSource : public Source {
public:
    // Opens and indexes the archive file in read mode; check archive().hasFailed().
    explicit ArchiveSource(const std::string& fileName);

    Archive& archive() { return *reader; }

    bool find(const std::string& path, Found& found) override;
    bool load(const std::string& path, const Found& found, int* length, bool addNullTerminator,
              char*& data) override;
    bool loadPart(const std::string& path, const Found& found, int length, int offset, char*& data) override;
    bool openPart(const std::string& path, const Found& found, PartSource*& part, int64_t& size) override;
    bool isFolder(const std::string& path) override;
    bool list(const std::string& directory, std::set<std::string>& names) override;

private:
    std::unique_ptr<Archive> reader;
};

}  // namespace detail
}  // namespace FileSystem
}  // namespace Norvo

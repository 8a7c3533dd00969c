// Files read in parts: a file found as loadFile finds it, opened once by the source that holds it and
// then read at any offset. Depends on the sources.
#include "kestrelengine/detail/partreader.h"

#include <memory>
#include <new>

#include "filesystem/source.h"

namespace Norvo {
namespace FileSystem {
namespace detail {

PartReader* PartReader::open(const std::string& path) {
    std::unique_ptr<PartReader> reader(new (std::nothrow) PartReader());
    if (!reader) return nullptr;
    PartSource* part = nullptr;
    int64_t size = 0;
    // A folder holds no parts: the sources after it are asked. As with loadFile, an empty file gives
    // no data and no one else is asked.
    auto visit = [&](Source& source) {
        Found found;
        if (!source.find(path, found) || found.isFolder) return false;
        if (found.size < 1) return true;
        return source.openPart(path, found, part, size);
    };
    visitSources(visit);
    if (!part) return nullptr;
    reader->part = part;
    reader->length = size;
    return reader.release();
}

PartReader::~PartReader() {
    delete part;
}

bool PartReader::read(int64_t offset, char* destination, int64_t count) {
    if (offset < 0 || count < 0) return false;
    return part->read(offset, destination, count);
}

}  // namespace detail
}  // namespace FileSystem
}  // namespace Norvo

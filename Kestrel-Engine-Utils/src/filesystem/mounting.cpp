// File system: the process-wide table of mounted archives, mounting and unmounting, and the walk over
// the sources in lookup order (the disk, then the archives in mount order). Depends on the archive
// source, Mutex and the console.
#include <vector>

#include "filesystem/archivesource.h"
#include "filesystem/source.h"
#include "kestrelengine/console.h"
#include "kestrelengine/filesystem.h"
#include "kestrelengine/thread.h"

namespace Norvo {
namespace FileSystem {

namespace {

using detail::ArchiveSource;

// Mounted archives in mount order, owned by the table, and the lock over the table and every call
// into a mounted archive. Built at static initialisation; at exit the table's storage goes without
// destroying archives still mounted (call unmountAllArchives to release them).
Mutex archivesMutex;
std::vector<ArchiveSource*> mountedArchives;

}  // namespace

bool detail::visitSources(const SourceVisitor& visit) {
    if (visit(diskSource())) return true;
    MutexLock lock(archivesMutex);
    for (ArchiveSource* archive : mountedArchives) {
        if (visit(*archive)) return true;
    }
    return false;
}

bool detail::readMountedEntry(uint64_t mountNumber, const ArchiveEntry& entry, int64_t offset,
                              char* destination, int64_t count) {
    MutexLock lock(archivesMutex);
    for (ArchiveSource* archive : mountedArchives) {
        if (archive->mountNumber() == mountNumber)
            return archive->readPart(entry, offset, destination, count);
    }
    return false;
}

void mountArchive(const std::string& name) {
    MutexLock lock(archivesMutex);
    const std::string normalized = normalizePath(name);
    for (ArchiveSource* archive : mountedArchives) {
        if (archive->archive().getFileName() == normalized) return;
    }
    ArchiveSource* archive = new ArchiveSource(normalized);
    if (!archive->archive().hasFailed()) {
        mountedArchives.push_back(archive);
        return;
    }
    delete archive;
    Console::out("error") << "Failed to open archive file \"" << name << "\"" << std::endl;
}

void unmountArchive(const std::string& name) {
    MutexLock lock(archivesMutex);
    const std::string normalized = normalizePath(name);
    for (auto it = mountedArchives.begin(); it != mountedArchives.end(); ++it) {
        if ((*it)->archive().getFileName() == normalized) {
            delete *it;
            mountedArchives.erase(it);
            return;
        }
    }
}

void unmountAllArchives() {
    MutexLock lock(archivesMutex);
    for (ArchiveSource* archive : mountedArchives) delete archive;
    mountedArchives.clear();
}

}  // namespace FileSystem
}  // namespace Norvo

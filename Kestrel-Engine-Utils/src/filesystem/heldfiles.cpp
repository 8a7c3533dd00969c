// File system: disk files held open for reading in parts. Each part read is checked against the file
// as it was when it was opened, so that a file cut short or written over meanwhile gives a failed read,
// never other bytes; past PartReader::kMaxOpenFiles files the one read longest ago is closed, and
// opened again by its full name when next read, checked to be the same file. Depends on the platform
// layer's raw handles and Mutex.
#include "filesystem/heldfiles.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <list>
#include <new>

#include "filesystem/filesystem_platform.h"
#include "kestrelengine/detail/partreader.h"
#include "kestrelengine/thread.h"

namespace Norvo {
namespace FileSystem {
namespace detail {

namespace {

class HeldFile;

// The held files that are open, the one read last first, and the lock over them and every read.
// Never destroyed: readers may outlive the process's static objects.
struct OpenFiles {
    Mutex mutex;
    std::list<HeldFile*> byLastRead;
};

OpenFiles& openFiles() {
    static OpenFiles& files = *new OpenFiles;
    return files;
}

class HeldFile : public PartSource {
public:
    HeldFile(const std::string& fullName, intptr_t h, const Platform::FileIdentity& opened)
        : name(fullName), handle(h), identity(opened) {
        MutexLock lock(openFiles().mutex);
        hold();
    }

    ~HeldFile() override {
        MutexLock lock(openFiles().mutex);
        release();
    }

    bool read(int64_t offset, char* destination, int64_t count) override {
        MutexLock lock(openFiles().mutex);
        if (lost) return false;
        if (handle == -1 && !reopen()) {
            lost = true;
            return false;
        }
        OpenFiles& files = openFiles();
        files.byLastRead.splice(files.byLastRead.begin(), files.byLastRead, place);
        // The bytes the file held there when it was opened must all still be there, and the file
        // unchanged once they are read; past its end everything reads as zero.
        const int64_t inside = std::max<int64_t>(0, std::min(count, identity.size - offset));
        Platform::FileIdentity now;
        if (Platform::readFileAt(handle, destination, inside, offset) != inside ||
            !Platform::identifyFile(handle, now) || now != identity) {
            std::memset(destination, 0, size_t(count));
            lost = true;
            return false;
        }
        std::memset(destination + inside, 0, size_t(count - inside));
        return true;
    }

private:
    // Puts the open handle among the open files, closing the one read longest ago when they are
    // too many. The lock is held.
    void hold() {
        OpenFiles& files = openFiles();
        if (files.byLastRead.size() >= size_t(PartReader::kMaxOpenFiles)) files.byLastRead.back()->release();
        files.byLastRead.push_front(this);
        place = files.byLastRead.begin();
    }

    // Closes the handle, if open. The lock is held.
    void release() {
        if (handle == -1) return;
        Platform::closeFile(handle);
        handle = -1;
        openFiles().byLastRead.erase(place);
    }

    // Opens the file again by its full name; false unless it is still the file it was. The lock is
    // held.
    bool reopen() {
        const intptr_t h = Platform::openFile(name, false);
        if (h == -1) return false;
        Platform::FileIdentity now;
        if (!Platform::identifyFile(h, now) || now != identity) {
            Platform::closeFile(h);
            return false;
        }
        handle = h;
        hold();
        return true;
    }

    const std::string name;  // does not depend on the working directory
    intptr_t handle;         // -1 while closed
    const Platform::FileIdentity identity;
    std::list<HeldFile*>::iterator place;  // in byLastRead while open
    bool lost = false;                     // no longer the file it was: never read again
};

}  // namespace

bool openHeldFile(const std::string& path, PartSource*& part, int64_t& size) {
    const intptr_t handle = Platform::openFile(path, false);
    if (handle == -1) return false;
    Platform::FileIdentity identity;
    size = Platform::identifyFile(handle, identity) ? identity.size : -1;
    // As loadFile, the file system describes sizes in 32-bit ints.
    if (size < 1 || size > INT_MAX) {
        Platform::closeFile(handle);
        return true;
    }
    part = new (std::nothrow) HeldFile(Platform::absolutePath(path), handle, identity);
    if (!part) Platform::closeFile(handle);
    return true;
}

}  // namespace detail
}  // namespace FileSystem
}  // namespace Norvo

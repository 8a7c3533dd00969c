// Fuzz target for the archive reader and mounting: arbitrary bytes become an archive file that is
// mounted, listed and read whole and in parts. Depends on kestrelengine/archive.h and filesystem.h.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kestrelengine/archive.h"
#include "kestrelengine/filesystem.h"
#include "kestrelengine/stringutils.h"

namespace fs = Norvo::FileSystem;

namespace {

std::string workFolder;   // absolute, private to this run
std::string archiveFile;  // absolute path of the archive written for each input
std::string mountName;    // the same file relative to the working directory, as mounting wants it

void removeWorkFolder() {
    std::remove(archiveFile.c_str());
    rmdir(workFolder.c_str());
}

// Checks a buffer handed out for an entry of recorded size `size`: every byte must be readable
// (ASan catches an allocation that is too small), and a whole read must match its length.
void touch(const char* data, int length) {
    volatile unsigned sum = 0;
    for (int i = 0; i < length; ++i) sum = sum + static_cast<unsigned char>(data[i]);
}

void readEntry(fs::Archive& archive, const std::string& name, bool viaFileSystem) {
    for (bool terminator : {false, true}) {
        int length = -1;
        char* data = viaFileSystem ? fs::loadFile(name, &length, terminator)
                                   : archive.loadFile(name, &length, terminator);
        if (data) {
            if (length < (terminator ? 1 : 0)) std::abort();
            if (terminator && data[length - 1] != 0) std::abort();
            touch(data, length);
            delete[] data;
        }
    }
    const int size = archive.getFileSize(name);
    const int parts[][2] = {{0, 0},    {1, 0},  {16, 3}, {size, 0},    {size > 0 ? size / 2 : 0, size / 3},
                            {7, size}, {-1, 0}, {3, -5}, {64, 1 << 30}};
    for (const auto& p : parts) {
        char* data =
            viaFileSystem ? fs::loadFilePart(name, p[0], p[1]) : archive.loadFilePart(name, p[0], p[1]);
        if (data) {
            if (p[0] < 0 || p[1] < 0) std::abort();
            touch(data, p[0]);
            delete[] data;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A private folder, in memory when the machine has it (the file is rewritten for every input).
    // The working directory stays as it is: libFuzzer reads and writes its corpus by relative paths.
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/norvo-archive-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) std::abort();
    workFolder = pattern;
    archiveFile = workFolder + "/fuzz.pak";
    std::atexit(removeWorkFolder);

    // Mounted names are taken relative to the working directory: climb to the root first.
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) std::abort();
    std::vector<std::string> parts;
    Norvo::splitString(cwd, "/", parts, false);
    for (size_t i = 0; i < parts.size(); ++i) mountName += "../";
    mountName += archiveFile.substr(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(archiveFile.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    fs::mountArchive(mountName);
    fs::Archive archive(archiveFile, false);
    if (archive.hasFailed()) std::abort();

    std::vector<std::string> names;
    archive.getFileList(names);
    for (const std::string& name : names) {
        readEntry(archive, name, false);
        // Through the file system only names below the working directory: the disk is asked first,
        // and these lookups only read.
        const std::string normalized = fs::normalizePath(name);
        if (normalized.empty() || normalized.compare(0, 3, "../") == 0) continue;
        readEntry(archive, normalized, true);
        std::vector<std::string> listing;
        const std::string parent = fs::getParentDirectory(normalized);
        if (!parent.empty()) fs::getDirectoryListing(parent, listing);
        fs::fileExists(normalized);
        fs::isDirectory(parent);
        fs::getFileLocation(normalized);
    }
    std::vector<std::string> top;
    archive.getDirectoryListing("", top);

    fs::unmountAllArchives();
    return 0;
}

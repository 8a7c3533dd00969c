// archive_tour: packs a folder into an archive, mounts it and reads files back out of it, then shows
// that a file on disk wins over the archive's copy. Depends on Norvo::Utils (file system, archives).
//
// Usage: archive_tour [DIRECTORY]. It works inside DIRECTORY (made if needed; "archive_tour" in the
// current directory by default) and leaves assets.pak there: try "norvo-pak list assets.pak" on it.
#include <kestrelengine/archive.h>
#include <kestrelengine/filesystem.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fsys = Norvo::FileSystem;

namespace {

// Writes a small text file, making its folders first.
bool writeText(const std::string& path, const std::string& text) {
    return fsys::saveFile(path, text.data(), static_cast<int>(text.size()), true) == 0;
}

// The whole file as text, from the disk or a mounted archive; "(missing)" when it is found nowhere.
std::string readText(const std::string& path) {
    int length = 0;
    char* bytes = fsys::loadFile(path, &length);  // new[], ours to delete[]
    if (bytes == nullptr) return "(missing)";
    std::string text(bytes, static_cast<size_t>(length));
    delete[] bytes;
    return text;
}

// Adds every file under folder to the archive, named by its path from the working directory:
// that is the path under which it is found again once the archive is mounted.
void packFolder(fsys::Archive& archive, const std::string& folder) {
    std::vector<std::string> names;
    fsys::getSubdirectories(folder, names);
    for (const std::string& sub : names) packFolder(archive, folder + "/" + sub);
    names.clear();
    fsys::getNonDirectories(folder, names);
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        int length = 0;
        char* bytes = fsys::loadFile(path, &length);
        archive.addFile(path, bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
        std::printf("packed %s (%d bytes)\n", path.c_str(), length > 0 ? length : 0);
        delete[] bytes;
    }
}

void printListing(const std::string& folder) {
    std::vector<std::string> subs, files;
    fsys::getSubdirectories(folder, subs);
    fsys::getNonDirectories(folder, files);
    std::printf("%s:", folder.c_str());
    for (const std::string& s : subs) std::printf(" %s/", s.c_str());
    for (const std::string& f : files) std::printf(" %s", f.c_str());
    std::printf("\n");
}

const char* whereIs(const std::string& path) {
    switch (fsys::getFileLocation(path)) {
        case fsys::FILELOCATION_DISK:
            return "on disk";
        case fsys::FILELOCATION_ARCHIVE:
            return "in an archive";
        case fsys::FILELOCATION_DISK | fsys::FILELOCATION_ARCHIVE:
            return "on disk and in an archive";
        default:
            return "nowhere";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Paths of the file system are relative to the working directory, and so are archive entries.
    const std::string workDir = argc > 1 ? argv[1] : "archive_tour";
    std::error_code error;
    std::filesystem::create_directories(workDir, error);
    std::filesystem::current_path(workDir, error);
    if (error) {
        std::fprintf(stderr, "archive_tour: cannot work in %s: %s\n", workDir.c_str(),
                     error.message().c_str());
        return 1;
    }

    // 1. A folder of loose files.
    if (!writeText("assets/readme.txt", "Hello from inside the archive.") ||
        !writeText("assets/levels/one.txt", "rocks=4 speed=1") ||
        !writeText("assets/levels/two.txt", "rocks=6 speed=2")) {
        std::fprintf(stderr, "archive_tour: cannot write the sample files\n");
        return 1;
    }

    // 2. Pack it. Write mode creates the archive and appends one record per addFile; the archive is
    //    complete once the object is gone.
    {
        fsys::Archive archive("assets.pak", true);
        if (archive.hasFailed()) {
            std::fprintf(stderr, "archive_tour: cannot create assets.pak\n");
            return 1;
        }
        packFolder(archive, "assets");
    }
    std::printf("assets.pak holds %d bytes\n", fsys::getFileSize("assets.pak"));

    // 3. Remove the loose folder, so that what follows can only come from the archive, and mount it.
    //    Its entries appear at the root of the relative paths, as if it were unpacked right here.
    fsys::deleteRecursive("assets");
    fsys::mountArchive("assets.pak");
    std::printf("mounted assets.pak; assets/readme.txt is %s\n", whereIs("assets/readme.txt"));

    // 4. Listings merge the disk with every mounted archive: folders are implied by the entry names.
    printListing("assets");
    printListing("assets/levels");

    // 5. Whole files and parts of files read the same way as from disk.
    std::printf("assets/readme.txt: %s\n", readText("assets/readme.txt").c_str());
    char* part = fsys::loadFilePart("assets/levels/two.txt", 7, 8);  // 7 bytes from offset 8
    if (part != nullptr) {
        std::printf("assets/levels/two.txt, 7 bytes from offset 8: %.7s\n", part);
        delete[] part;
    }

    // 6. The disk always wins: a file written next to the mounted archive shadows its copy.
    writeText("assets/readme.txt", "The copy on disk.");
    std::printf("with a disk copy, assets/readme.txt is %s: %s\n", whereIs("assets/readme.txt"),
                readText("assets/readme.txt").c_str());
    fsys::deleteFile("assets/readme.txt");
    std::printf("without it: %s\n", readText("assets/readme.txt").c_str());

    // 7. Unmounted, the archive's files are gone from view; the archive itself stays on disk.
    fsys::unmountAllArchives();
    std::printf("unmounted; assets/readme.txt is %s\n", whereIs("assets/readme.txt"));
    fsys::deleteRecursive("assets");
    return 0;
}

// norvo-pak: creates, lists, prints and extracts the engine's archive files from the command line.
// Depends on the archive class and the file system operations of the utilities library, and on the
// platform files of tools/platform (binary standard streams, which names the platform can write).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "binary_stdio_platform.h"
#include "entry_names_platform.h"
#include "kestrelengine/archive.h"
#include "kestrelengine/filesystem.h"

namespace {

using Norvo::FileSystem::Archive;
namespace fs = Norvo::FileSystem;

const char* const kUsage =
    "Usage: norvo-pak COMMAND ...\n"
    "\n"
    "  create OUT FILE_OR_DIR...  write a new archive OUT holding the files and, recursively, the\n"
    "                             folders given (hidden names inside folders are skipped, and links to\n"
    "                             folders are left out with a line); each entry is named by its\n"
    "                             normalised path as given, relative to here\n"
    "  list ARCHIVE               print every entry's name and size, one per line, separated by a tab\n"
    "  cat ARCHIVE NAME           write one entry's bytes to standard output\n"
    "  extract ARCHIVE DIR        write every entry as a file under DIR, making folders as needed;\n"
    "                             refused are names that would land outside DIR, that hold control\n"
    "                             characters, that this system cannot write as they are (on Windows:\n"
    "                             device names such as nul.txt, names ending in a dot or a space,\n"
    "                             the characters < > : \" | ? *, paths past 259 characters), names\n"
    "                             that would be written through a link already in DIR, and names that\n"
    "                             would land on the same file as an earlier entry\n"
    "  --help                     show this text\n"
    "\n"
    "Names are printed escaped, one line each: a backslash as \\\\, a line feed as \\n, a tab as \\t,\n"
    "any other byte below 0x20 and DEL (0x7f) as \\x and two lowercase hex digits; every other byte,\n"
    "UTF-8 included, as it is. cat takes the name as stored, not in that escaped form.\n"
    "\n"
    "Exit status: 0 on success, 1 when something could not be done, 2 on a usage error.\n";

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// A name as printed: one line whatever it holds, and a backslash never ambiguous.
std::string escaped(const std::string& name) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    for (const char byte : name) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (isControl(c)) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += byte;
        }
    }
    return out;
}

// A name quoted in a message.
std::string quoted(const std::string& name) {
    return "'" + escaped(name) + "'";
}

int usageError(const char* message) {
    std::fprintf(stderr, "norvo-pak: %s\n%s", message, kUsage);
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "norvo-pak: %s\n", message.c_str());
    return 1;
}

// Collects the files under path (itself when it is a file) as normalised entry names. A link to a
// folder is left out with a line, as recursive copy does: it may lead back up into the tree, which
// would then be packed without end.
void collectFiles(const std::string& path, std::vector<std::string>& files) {
    if (!fs::isDirectory(path, true)) {
        files.push_back(fs::normalizePath(path));
        return;
    }
    if (fs::isLink(path)) {
        std::fprintf(stderr, "norvo-pak: left out %s: a link to a folder\n", quoted(path).c_str());
        return;
    }
    std::vector<std::string> names;
    fs::getDirectoryListing(path, names);
    for (const std::string& name : names) collectFiles(path + "/" + name, files);
}

int create(const std::string& out, const std::vector<std::string>& inputs) {
    const std::string outName = fs::normalizePath(out);
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        if (!fs::fileExists(input, true))
            return fail("cannot read " + quoted(input) + ": no such file or folder");
        std::vector<std::string> found;
        collectFiles(input, found);
        for (const std::string& name : found) {
            if (name == outName) continue;  // never pack the archive being written into itself
            if (name.empty() || name.compare(0, 3, "../") == 0) {
                return fail(quoted(input) +
                            " lies outside the current folder; run from a folder that holds it");
            }
            if (name.size() > size_t(fs::kMaxArchiveNameBytes)) {
                return fail("entry name longer than 511 bytes: " + quoted(name));
            }
            files.push_back(name);
        }
    }

    Archive archive(out, true);
    if (archive.hasFailed()) return fail("cannot create archive " + quoted(out));
    for (const std::string& name : files) {
        int length = 0;
        std::unique_ptr<char[]> data(fs::loadFile(name, &length, false));
        if (!data && length != 0) {
            fs::deleteFile(out);
            return fail("cannot read " + quoted(name));
        }
        archive.addFile(name, data.get(), length);
    }
    // A record that could not be written whole (a full disk) leaves no archive worth keeping.
    archive.closeArchiveFile();
    if (archive.hasFailed()) {
        fs::deleteFile(out);
        return fail("cannot write archive " + quoted(out) + " whole (is the disk full?); removed it");
    }
    return 0;
}

Archive* openArchive(const std::string& path) {
    Archive* archive = new Archive(path, false);
    if (!archive->hasFailed()) return archive;
    delete archive;
    return nullptr;
}

int list(const std::string& path) {
    std::unique_ptr<Archive> archive(openArchive(path));
    if (!archive) return fail("cannot open archive " + quoted(path));
    std::vector<std::string> names;
    archive->getFileList(names);
    for (const std::string& name : names) {
        std::printf("%s\t%d\n", escaped(name).c_str(), archive->getFileSize(name));
    }
    return 0;
}

int cat(const std::string& path, const std::string& name) {
    std::unique_ptr<Archive> archive(openArchive(path));
    if (!archive) return fail("cannot open archive " + quoted(path));
    if (!archive->hasFile(name)) return fail("no entry " + quoted(name) + " in " + quoted(path));
    int length = 0;
    std::unique_ptr<char[]> data(archive->loadFile(name, &length, false));
    if (!data) return fail("entry " + quoted(name) + " in " + quoted(path) + " is damaged or cut short");
    if (length > 0 && std::fwrite(data.get(), 1, size_t(length), stdout) != size_t(length)) {
        return fail("cannot write to standard output");
    }
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write to standard output");
}

// An entry name is extracted only when it stays inside the destination: not absolute, and no ".."
// component (both separators count, as they do for every path of the engine).
bool staysInside(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    size_t start = 0;
    bool hasComponent = false;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string component = name.substr(start, end - start);
        if (component == "..") return false;
        if (!component.empty() && component != ".") hasComponent = true;
        start = end + 1;
    }
    return hasComponent;
}

// The first folder or file on the way from destination to the entry's target (destination itself
// not counted) that is a link, or "": an entry is never written through a link, which may lead out of
// the destination.
std::string linkOnTheWay(const std::string& destination, const std::string& normalized) {
    std::string path = destination;
    size_t start = 0;
    while (start < normalized.size()) {
        size_t end = normalized.find('/', start);
        if (end == std::string::npos) end = normalized.size();
        path += "/" + normalized.substr(start, end - start);
        if (fs::isLink(path)) return path;
        start = end + 1;
    }
    return std::string();
}

int extract(const std::string& path, const std::string& destination) {
    std::unique_ptr<Archive> archive(openArchive(path));
    if (!archive) return fail("cannot open archive " + quoted(path));
    if (!fs::makeDirectories(destination)) return fail("cannot create folder " + quoted(destination));

    std::vector<std::string> names;
    archive->getFileList(names);
    int status = 0;
    std::map<std::string, std::string> writtenBy;  // file identity -> the entry written there
    for (const std::string& name : names) {
        if (!staysInside(name)) {
            status =
                fail("refused entry " + quoted(name) + ": its name leads outside " + quoted(destination));
            continue;
        }
        // Such a name would make a file that listings and shells show garbled or split.
        if (std::any_of(name.begin(), name.end(),
                        [](char c) { return isControl(static_cast<unsigned char>(c)); })) {
            status = fail("refused entry " + quoted(name) + ": its name holds control characters");
            continue;
        }
        const std::string normalized = fs::normalizePath(name);
        const std::string target = destination + "/" + normalized;
        const std::string unwritable = Norvo::Platform::unwritableEntryReason(normalized, target);
        if (!unwritable.empty()) {
            status = fail("refused entry " + quoted(name) + ": " + unwritable);
            continue;
        }
        const std::string link = linkOnTheWay(destination, normalized);
        if (!link.empty()) {
            status = fail("refused entry " + quoted(name) + ": it would be written through the link " +
                          quoted(link));
            continue;
        }
        // Two names can lead to one file: spelt alike once normalised ('a/b', 'a\b', './a/b'), or
        // alike on a system that ignores letter case or trims names. The later one is refused rather
        // than written over the earlier.
        const auto earlier = writtenBy.find(Norvo::Platform::fileIdentity(target));
        if (earlier != writtenBy.end()) {
            status = fail("refused entry " + quoted(name) + ": it would land on the same file as " +
                          quoted(earlier->second));
            continue;
        }
        int length = 0;
        std::unique_ptr<char[]> data(archive->loadFile(name, &length, false));
        if (!data) {
            status = fail("entry " + quoted(name) + " is damaged or cut short; not extracted");
            continue;
        }
        if (fs::saveFile(target, data.get(), length, true) != 0) {
            status = fail("cannot write " + quoted(target));
            continue;
        }
        const std::string identity = Norvo::Platform::fileIdentity(target);
        if (!identity.empty()) writtenBy.emplace(identity, name);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Norvo::Platform::useBinaryStandardStreams();  // entries go to standard output byte for byte
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usageError("no command given");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "create") {
        if (args.size() < 3)
            return usageError("create needs an archive name and at least one file or folder");
        return create(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    if (command == "list") {
        if (args.size() != 2) return usageError("list needs exactly one archive");
        return list(args[1]);
    }
    if (command == "cat") {
        if (args.size() != 3) return usageError("cat needs an archive and an entry name");
        return cat(args[1], args[2]);
    }
    if (command == "extract") {
        if (args.size() != 3) return usageError("extract needs an archive and a destination folder");
        return extract(args[1], args[2]);
    }
    return usageError(("unknown command " + quoted(command)).c_str());
}

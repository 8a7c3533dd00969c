// File system paths: normalisation, parent and last component, prefix strip, extension filter.
// Pure string functions; depends on the string utilities (splitString, stringEndsWith).
#include <string>
#include <vector>

#include "filesystem/paths_detail.h"
#include "kestrelengine/filesystem.h"
#include "kestrelengine/stringutils.h"

namespace Norvo {
namespace FileSystem {

bool isPlainNormalized(const std::string& path) {
    if (path.empty()) return true;
    if (path.front() == '/' || path.back() == '/') return false;
    size_t componentStart = 0;
    // Runs one step past the end, where c stands in as a slash, so the last component gets the
    // same checks as the others.
    for (size_t i = 0; i <= path.size(); ++i) {
        const char c = i < path.size() ? path[i] : '/';
        if (c == '\\' || c == '\0') return false;
        if (c != '/') continue;
        const size_t length = i - componentStart;
        if (length == 0) return false;
        // Names that merely start with a dot, such as ".cfg" or "...", stay plain.
        if (path[componentStart] == '.' &&
            (length == 1 || (length == 2 && path[componentStart + 1] == '.'))) {
            return false;
        }
        componentStart = i + 1;
    }
    return true;
}

// For example, "a\b/../../../c" cancels b, then a, counts one leftover "..", keeps c and gives
// "../c". A path of only ".." gives "../", with its trailing slash.
std::string normalizePath(const std::string& path) {
    if (isPlainNormalized(path)) return path;

    std::vector<std::string> parts;
    splitString(path, "\\/", parts, false);

    // Ordinary names are kept on a stack: a ".." cancels the name on top, or, with none left,
    // becomes one more leading "../".
    std::vector<std::string*> kept;
    kept.reserve(parts.size());
    int upCount = 0;
    for (std::string& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (kept.empty()) {
                ++upCount;
            } else {
                kept.pop_back();
            }
            continue;
        }
        // Points into parts, which must not grow or shrink until the result is built.
        kept.push_back(&part);
    }

    std::string result;
    for (int up = 0; up < upCount; ++up) result += "../";
    for (size_t k = 0; k < kept.size(); ++k) {
        if (k > 0) result += '/';
        result += *kept[k];
    }
    return result;
}

// Cuts at the last separator, which is dropped: "a/b/" gives "a/b", while "/a" and "a" both give
// an empty string.
std::string getParentDirectory(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1])) return path.substr(0, i - 1);
    }
    return std::string();
}

std::string getBaseName(const std::string& path) {
    // The parent is always a leading piece of path, so its size is where the rest begins, usually
    // at the separator.
    std::string rest = path.substr(getParentDirectory(path).size());
    if (!rest.empty() && isSeparator(rest[0])) rest.erase(0, 1);
    return rest;
}

// Compares text, not components: stripping "data" from "database/x" leaves "base/x".
std::string stripPrefix(const std::string& text, const std::string& prefix) {
    if (text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0) {
        return text.substr(prefix.size());
    }
    return text;
}

// Appends to out without clearing it, in the order of fileNames.
void filterFilesByExtension(const std::string& extensions, const std::vector<std::string>& fileNames,
                            std::vector<std::string>& out) {
    std::vector<std::string> suffixes;
    splitString(extensions, ", ", suffixes, false);
    for (std::string& suffix : suffixes) suffix.insert(0, 1, '.');

    for (const std::string& name : fileNames) {
        for (const std::string& suffix : suffixes) {
            if (!stringEndsWith(suffix, name)) continue;
            // A name matching two suffixes, as "a.tar.gz" does with "gz" and "tar.gz", is added
            // once. Equal neighbours in fileNames also collapse, but repeats further apart stay.
            if (out.empty() || out.back() != name) out.push_back(name);
        }
    }
}

}  // namespace FileSystem
}  // namespace Norvo

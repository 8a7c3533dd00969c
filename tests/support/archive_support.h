// Archive files written byte by byte for the tests: single records and the deep-name archive whose
// folder tables once cost hundreds of megabytes. Depends on the standard library only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace NorvoTest {

// One archive record: zero-padded 512-byte name, little-endian length, data.
inline std::string archiveRecord(const std::string& name, const std::string& data) {
    std::string r(516, '\0');
    r.replace(0, name.size(), name);
    for (int i = 0; i < 4; ++i) r[512 + i] = char((data.size() >> (8 * i)) & 0xff);
    return r + data;
}

// Record i's name in the deep-name archive: 252 one-letter folders, the first three shared by few
// records and the rest a chain of its own, then 'f' and six digits; 511 bytes in all.
inline std::string deepName(int i) {
    std::string name;
    const char top[3] = {char('a' + i / 676 % 26), char('a' + i / 26 % 26), char('a' + i % 26)};
    for (int level = 0; level < 252; ++level) {
        name += level < 3 ? top[level] : char('a' + (i + level) % 26);
        name += '/';
    }
    char file[16];
    std::snprintf(file, sizeof file, "f%06d", i);
    return name + file;
}

// The deep-name archive: 1,000 records of one byte each (517,000 bytes).
inline std::string deepNameArchive() {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += archiveRecord(deepName(i), "x");
    return bytes;
}

}  // namespace NorvoTest

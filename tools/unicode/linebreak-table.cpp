// Writes the line breaker's table of every code point's line breaking class and flags
// (Kestrel-Engine-Graphics/src/font/text/linebreakproperties.cpp) from Unicode's data files: LineBreak.txt,
// EastAsianWidth.txt, emoji/emoji-data.txt and extracted/DerivedGeneralCategory.txt of one folder (Debian's
// unicode-data puts them in /usr/share/unicode). Depends on the breaker's class list (linebreakclass.h) only.
//
// Usage: linebreak-table UNICODE_FOLDER OUTPUT_FILE. The same files always give the same bytes, which the
// table's test checks by making it again.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "font/text/linebreakclass.h"

namespace {

using Norvo::Text::LineBreakClass;

constexpr uint32_t kCodePoints = 0x110000;
// Code points per block of the second stage: small enough that many blocks are alike, big enough that
// the first stage stays small.
constexpr uint32_t kBlockBits = 7;
constexpr uint32_t kBlockSize = 1u << kBlockBits;

struct Range {
    uint32_t first;
    uint32_t last;
    std::string value;
};

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The data lines of a property file: "first..last ; value # comment" or "code ; value # comment".
// Stops the program when the file cannot be read or a line is not of that form. `version` gets the
// file's first line's version when it is asked for ("# Name-15.0.0.txt").
std::vector<Range> readRanges(const std::string& path, std::string* version = nullptr) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "linebreak-table: cannot read " << path << "\n";
        std::exit(1);
    }
    std::vector<Range> ranges;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && version) {
            const size_t dash = line.rfind('-');
            const size_t dot = line.rfind(".txt");
            if (line.rfind("# ", 0) == 0 && dash != std::string::npos && dot != std::string::npos &&
                dot > dash)
                *version = line.substr(dash + 1, dot - dash - 1);
        }
        first = false;
        const std::string data = trim(line.substr(0, line.find('#')));
        if (data.empty()) continue;
        const size_t semi = data.find(';');
        if (semi == std::string::npos) {
            std::cerr << "linebreak-table: " << path << ": not a property line: " << line << "\n";
            std::exit(1);
        }
        const std::string codes = trim(data.substr(0, semi));
        Range r;
        r.value = trim(data.substr(semi + 1));
        const size_t dots = codes.find("..");
        char* end = nullptr;
        r.first = uint32_t(std::strtoul(codes.c_str(), &end, 16));
        r.last =
            dots == std::string::npos ? r.first : uint32_t(std::strtoul(codes.c_str() + dots + 2, &end, 16));
        if (r.last < r.first || r.last >= kCodePoints) {
            std::cerr << "linebreak-table: " << path << ": bad code points: " << line << "\n";
            std::exit(1);
        }
        ranges.push_back(r);
    }
    return ranges;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: linebreak-table UNICODE_FOLDER OUTPUT_FILE\n";
        return 2;
    }
    const std::string dir = argv[1];

    std::map<std::string, LineBreakClass> classes;
#define NORVO_LINEBREAK_NAME(name) classes[#name] = LineBreakClass::name;
    NORVO_LINEBREAK_CLASSES(NORVO_LINEBREAK_NAME)
#undef NORVO_LINEBREAK_NAME

    std::vector<std::string> category(kCodePoints, "Cn");
    for (const Range& r : readRanges(dir + "/extracted/DerivedGeneralCategory.txt"))
        for (uint32_t c = r.first; c <= r.last; ++c) category[c] = r.value;

    // Every code point the file does not list is XX.
    std::string version;
    std::vector<uint8_t> table(kCodePoints, uint8_t(LineBreakClass::AL));
    for (const Range& r : readRanges(dir + "/LineBreak.txt", &version)) {
        for (uint32_t c = r.first; c <= r.last; ++c) {
            std::string name = r.value;
            if (name == "AI" || name == "SG" || name == "XX") name = "AL";
            if (name == "SA") name = (category[c] == "Mn" || category[c] == "Mc") ? "CM" : "AL";
            if (name == "CJ") name = "NS";
            const auto found = classes.find(name);
            if (found == classes.end()) {
                std::cerr << "linebreak-table: LineBreak.txt: unknown class " << r.value << "\n";
                return 1;
            }
            table[c] = uint8_t(found->second);
        }
    }
    for (const Range& r : readRanges(dir + "/EastAsianWidth.txt"))
        if (r.value == "F" || r.value == "W" || r.value == "H")
            for (uint32_t c = r.first; c <= r.last; ++c) table[c] |= Norvo::Text::kLineBreakEastAsian;
    for (const Range& r : readRanges(dir + "/emoji/emoji-data.txt"))
        if (r.value == "Extended_Pictographic")
            for (uint32_t c = r.first; c <= r.last; ++c)
                if (category[c] == "Cn") table[c] |= Norvo::Text::kLineBreakPictographicUnassigned;
    if (version.empty()) {
        std::cerr << "linebreak-table: LineBreak.txt: no version on its first line\n";
        return 1;
    }

    // Two stages: each block of kBlockSize code points is stored once.
    std::vector<std::vector<uint8_t>> blocks;
    std::map<std::vector<uint8_t>, size_t> blockIndex;
    std::vector<size_t> stage1;
    for (uint32_t b = 0; b < kCodePoints / kBlockSize; ++b) {
        std::vector<uint8_t> block(table.begin() + b * kBlockSize, table.begin() + (b + 1) * kBlockSize);
        auto found = blockIndex.find(block);
        if (found == blockIndex.end()) {
            found = blockIndex.emplace(block, blocks.size()).first;
            blocks.push_back(block);
        }
        stage1.push_back(found->second);
    }
    if (blocks.size() > 65535) {
        std::cerr << "linebreak-table: too many distinct blocks\n";
        return 1;
    }

    std::ostringstream out;
    out << "// The line breaking class and flags of every code point, in blocks of " << kBlockSize
        << " stored once each, for the\n"
           "// line breaker (linebreak.cpp). Depends on linebreakclass.h.\n"
           "//\n"
           "// Generated by tools/unicode/linebreak-table.cpp from Unicode "
        << version
        << "'s LineBreak.txt, EastAsianWidth.txt,\n"
           "// emoji/emoji-data.txt and extracted/DerivedGeneralCategory.txt: do not edit.\n"
           "// tests/tools/linebreak_table_test.cpp makes it again and compares; for another Unicode "
           "version,\n"
           "// run the built tool:\n"
           "//   linebreak-table /usr/share/unicode Kestrel-Engine-Graphics/src/font/text/"
           "linebreakproperties.cpp\n"
           "#include \"font/text/linebreakclass.h\"\n\n"
           "namespace Norvo::Text {\n\n"
           "namespace {\n\n"
           "// clang-format off\n"
           "const uint16_t kBlocks["
        << stage1.size() << "] = {\n";
    for (size_t i = 0; i < stage1.size(); ++i)
        out << (i % 16 == 0 ? "    " : " ") << stage1[i] << "," << (i % 16 == 15 ? "\n" : "");
    if (stage1.size() % 16 != 0) out << "\n";
    out << "};\n\nconst uint8_t kProperties[" << blocks.size() << "][" << kBlockSize << "] = {\n";
    for (const std::vector<uint8_t>& block : blocks) {
        out << "    {";
        for (size_t i = 0; i < block.size(); ++i)
            out << (i == 0 ? "" : i % 16 == 0 ? "\n     " : " ") << unsigned(block[i]) << ",";
        out << "},\n";
    }
    out << "};\n"
           "// clang-format on\n\n"
           "}  // namespace\n\n"
           "uint8_t lineBreakProperty(uint32_t codePoint) {\n"
           "    if (codePoint >= 0x"
        << std::hex << kCodePoints << std::dec
        << ") return uint8_t(LineBreakClass::AL);\n"
           "    return kProperties[kBlocks[codePoint >> "
        << kBlockBits << "]][codePoint & " << (kBlockSize - 1)
        << "];\n"
           "}\n\n"
           "}  // namespace Norvo::Text\n";

    std::ofstream file(argv[2], std::ios::binary);
    file << out.str();
    if (!file.flush()) {
        std::cerr << "linebreak-table: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

// The workloads that more than one benchmark program runs, so that their figures describe the same
// work: the archive of 10,000 entries of 4 KiB with the engine's mount and read benchmarks, and the
// console's log lines.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kestrelengine/archive.h"
#include "kestrelengine/filesystem.h"

namespace BenchWorkload {

// ---- The archive: 10,000 entries in 100 folders, 1,000 of them read in each round ----

constexpr int kEntries = 10000;
constexpr int kEntryBytes = 4096;
constexpr int kReads = 1000;

inline std::string entryName(int i) {
    char name[64];
    std::snprintf(name, sizeof(name), "data/dir%03d/file%05d.bin", i / 100, i);
    return name;
}

inline std::string entryData(int i) {
    std::string s(kEntryBytes, '\0');
    uint32_t x = 2166136261u ^ uint32_t(i);
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return s;
}

// The entries read in each round: every tenth, spread over the whole archive.
inline int readEntry(int i) {
    return i * (kEntries / kReads);
}

inline std::vector<std::string> readNames() {
    std::vector<std::string> names;
    for (int i = 0; i < kReads; ++i) names.push_back(entryName(readEntry(i)));
    return names;
}

// The engine's archive, in the working directory.
constexpr const char* kNorvoArchive = "bench.pak";

inline void writeNorvoArchive() {
    Norvo::FileSystem::Archive archive(kNorvoArchive, true);
    for (int i = 0; i < kEntries; ++i) {
        const std::string data = entryData(i);
        archive.addFile(entryName(i), data.data(), int(data.size()));
    }
}

inline void BM_NorvoMount(benchmark::State& state) {
    namespace fs = Norvo::FileSystem;
    for (auto _ : state) {
        fs::mountArchive(kNorvoArchive);
        state.PauseTiming();
        if (fs::getFileSize(entryName(kEntries - 1)) != kEntryBytes) state.SkipWithError("not mounted");
        fs::unmountAllArchives();
        state.ResumeTiming();
    }
}

inline void BM_NorvoRead(benchmark::State& state) {
    namespace fs = Norvo::FileSystem;
    const std::vector<std::string> names = readNames();
    fs::mountArchive(kNorvoArchive);
    for (auto _ : state) {
        for (const std::string& name : names) {
            int length = 0;
            char* data = fs::loadFile(name, &length, false);
            if (!data || length != kEntryBytes) state.SkipWithError("read failed");
            benchmark::DoNotOptimize(data);
            delete[] data;
        }
    }
    fs::unmountAllArchives();
    state.SetItemsProcessed(int64_t(state.iterations()) * kReads);
}

// ---- The console: the same line through every logger, 60 bytes with a five-digit number ----

constexpr int kLines = 100000;
constexpr const char* kHead = "frame ";
constexpr const char* kTail = " ship x=0.5123 y=0.2500 heading=90 speed=0.0125 ok";

// Bytes that lines first..first+count-1 take in a file, newline included.
inline long long lineBytes(int first, int count) {
    long long total = 0;
    char buf[32];
    for (int i = first; i < first + count; ++i) {
        total += std::snprintf(buf, sizeof buf, "%d", i) + std::strlen(kHead) + std::strlen(kTail) + 1;
    }
    return total;
}

}  // namespace BenchWorkload

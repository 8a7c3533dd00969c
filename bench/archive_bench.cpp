// Benchmark of archive mounting and reading: an archive of 10,000 entries mounted, then 1,000 files of
// 4 KiB read through loadFile, side by side with the peer library reading a stored ZIP of the same files
// and with the bare system calls one read needs at least (the archive file is closed between reads).
// Depends on kestrelengine/filesystem.h, archive.h, Google Benchmark, POSIX and the peer (physfs.h).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kestrelengine/archive.h"
#include "kestrelengine/filesystem.h"
#include "reporting.h"
#include "workloads.h"

namespace fs = Norvo::FileSystem;

namespace {

using BenchWorkload::BM_NorvoMount;
using BenchWorkload::BM_NorvoRead;
using BenchWorkload::entryData;
using BenchWorkload::entryName;
using BenchWorkload::kEntries;
using BenchWorkload::kEntryBytes;
using BenchWorkload::kNorvoArchive;
using BenchWorkload::kReads;
using BenchWorkload::readEntry;
using BenchWorkload::readNames;
using BenchWorkload::writeNorvoArchive;

const char* const kZipArchive = "bench.zip";

// Every record of the benchmark archive has the same size, so entry i's record starts here.
off_t recordOffset(int i) {
    return off_t(i) * (fs::kArchiveHeaderBytes + kEntryBytes);
}

uint32_t crc32(const std::string& data) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put16(std::string& out, uint32_t v) {
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A ZIP of stored (uncompressed) entries: local headers with data, central directory, end record.
void writeZip(const std::string& path) {
    std::string body, central;
    for (int i = 0; i < kEntries; ++i) {
        const std::string name = entryName(i), data = entryData(i);
        const uint32_t crc = crc32(data), offset = uint32_t(body.size());
        put32(body, 0x04034b50);
        put16(body, 10);    // version needed
        put16(body, 0);     // flags
        put16(body, 0);     // stored
        put16(body, 0);     // time
        put16(body, 0x21);  // date
        put32(body, crc);
        put32(body, uint32_t(data.size()));
        put32(body, uint32_t(data.size()));
        put16(body, uint32_t(name.size()));
        put16(body, 0);
        body += name;
        body += data;

        put32(central, 0x02014b50);
        put16(central, 20);  // made by
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, uint32_t(data.size()));
        put32(central, uint32_t(data.size()));
        put16(central, uint32_t(name.size()));
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        central += name;
    }
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, kEntries);
    put16(end, kEntries);
    put32(end, uint32_t(central.size()));
    put32(end, uint32_t(body.size()));
    put16(end, 0);
    std::ofstream(path, std::ios::binary) << body << central << end;
}

// ---- Mounting ----

void BM_PeerMount(benchmark::State& state) {
    for (auto _ : state) {
        if (!PHYSFS_mount(kZipArchive, nullptr, 1)) state.SkipWithError("peer mount failed");
        state.PauseTiming();
        PHYSFS_unmount(kZipArchive);
        state.ResumeTiming();
    }
}

// ---- Reading 1,000 files of 4 KiB ----

void BM_PeerRead(benchmark::State& state) {
    const std::vector<std::string> names = readNames();
    PHYSFS_mount(kZipArchive, nullptr, 1);
    for (auto _ : state) {
        for (const std::string& name : names) {
            PHYSFS_File* file = PHYSFS_openRead(name.c_str());
            if (!file) {
                state.SkipWithError("peer open failed");
                break;
            }
            const PHYSFS_sint64 length = PHYSFS_fileLength(file);
            char* data = new char[size_t(length)];
            if (PHYSFS_readBytes(file, data, PHYSFS_uint64(length)) != length)
                state.SkipWithError("peer read failed");
            PHYSFS_close(file);
            benchmark::DoNotOptimize(data);
            delete[] data;
        }
    }
    PHYSFS_unmount(kZipArchive);
    state.SetItemsProcessed(int64_t(state.iterations()) * kReads);
}

// The least one read of a closed archive can cost: open the file, read the record (header and data)
// into a buffer that already exists, close the file. No lookup, no allocation, no check. With
// diskFirst, each read first looks for the name on disk, as the file system must before it asks
// an archive (the disk shadows every archive).
void bareReads(benchmark::State& state, bool diskFirst) {
    std::vector<off_t> offsets;
    for (int i = 0; i < kReads; ++i) offsets.push_back(recordOffset(readEntry(i)));
    const std::vector<std::string> names = readNames();
    std::vector<char> record(fs::kArchiveHeaderBytes + kEntryBytes);
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) {
            struct stat status;
            if (diskFirst && stat(names[size_t(i)].c_str(), &status) == 0) state.SkipWithError("on disk");
            const off_t offset = offsets[size_t(i)];
            const int fd = open(kNorvoArchive, O_RDONLY | O_CLOEXEC);
            if (fd < 0 || pread(fd, record.data(), record.size(), offset) != ssize_t(record.size()))
                state.SkipWithError("bare read failed");
            benchmark::DoNotOptimize(record.data());
            close(fd);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kReads);
}

void BM_BareRead(benchmark::State& state) {
    bareReads(state, false);
}

void BM_BareReadDiskFirst(benchmark::State& state) {
    bareReads(state, true);
}

BENCHMARK(BM_NorvoMount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerMount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NorvoRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadDiskFirst)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time per iteration and item rate for the summary (CPU time: the machine
// may be shared, and waiting for it is nobody's cost).
class Collector : public StandingRunReporter {
public:
    double time(const std::string& name) const { return find(seconds, name); }
    double rate(const std::string& name) const { return find(rates, name); }

private:
    static double find(const std::map<std::string, double>& m, const std::string& name) {
        auto it = m.find(name);
        return it == m.end() ? 0.0 : it->second;
    }
    void keep(const Run& run) override {
        const std::string name = run.run_name.str();
        seconds[name] = run.GetAdjustedCPUTime() / 1e3;  // reported in ms
        auto it = run.counters.find("items_per_second");
        if (it != run.counters.end()) rates[name] = it->second.value;
    }
    std::map<std::string, double> seconds, rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // Both archives in one private folder, which is also the working directory: mounted names are
    // relative to it, and it holds none of the entry names on disk. The folder lies in the system's
    // temporary folder on a disk file system, where a game's files live: tmpfs keeps no negative
    // lookups, so there the disk check before every archive read costs four times as much.
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    folder += "/norvo-archive-bench-XXXXXX";
    if (!mkdtemp(&folder[0]) || chdir(folder.c_str()) != 0) return 1;
    writeNorvoArchive();
    writeZip(kZipArchive);
    if (!PHYSFS_init(argv[0])) {
        std::fprintf(stderr, "peer init failed\n");
        return 1;
    }

    // Both sides must read the same bytes before their speed means anything.
    fs::mountArchive(kNorvoArchive);
    PHYSFS_mount(kZipArchive, nullptr, 1);
    for (int i : {0, 4321, kEntries - 1}) {
        int length = 0;
        std::unique_ptr<char[]> ours(fs::loadFile(entryName(i), &length, false));
        PHYSFS_File* file = PHYSFS_openRead(entryName(i).c_str());
        std::string theirs(kEntryBytes, '\0');
        const bool same = ours && file && length == kEntryBytes &&
                          PHYSFS_readBytes(file, &theirs[0], kEntryBytes) == kEntryBytes &&
                          std::string(ours.get(), length) == entryData(i) && theirs == entryData(i);
        if (file) PHYSFS_close(file);
        if (!same) {
            std::fprintf(stderr, "entry %d differs between the two archives\n", i);
            return 1;
        }
    }
    fs::unmountAllArchives();
    PHYSFS_unmount(kZipArchive);

    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PHYSFS_deinit();
    std::filesystem::remove_all(folder);

    std::printf("\nArchive summary (%d entries of %d bytes; peer = stored ZIP)\n", kEntries, kEntryBytes);
    const double ourMount = reporter.time("BM_NorvoMount"), peerMount = reporter.time("BM_PeerMount");
    const double ourRate = reporter.rate("BM_NorvoRead"), peerRate = reporter.rate("BM_PeerRead");
    const double bareRate = reporter.rate("BM_BareRead");
    const double diskFirstRate = reporter.rate("BM_BareReadDiskFirst");
    if (ourMount > 0) std::printf("  mount of %d entries: %.2f ms\n", kEntries, ourMount * 1e3);
    if (ourMount > 0 && peerMount > 0) {
        std::printf(
            "  mount: engine %8.2f ms  peer %8.2f ms  -> peer/engine time %5.2fx  (target >= 1x: %s)\n",
            ourMount * 1e3, peerMount * 1e3, peerMount / ourMount, peerMount >= ourMount ? "met" : "NOT met");
    }
    if (ourRate > 0 && peerRate > 0) {
        std::printf(
            "  read:  engine %8.0f files/s  peer %8.0f files/s  -> engine/peer %5.2fx  (target >= 1x: %s)\n",
            ourRate, peerRate, ourRate / peerRate, ourRate >= peerRate ? "met" : "NOT met");
    }
    // Every read asks the disk first (the disk shadows every archive), so one failed look-up on disk
    // comes before each archive read whatever the implementation: the stat+open+pread+close loop is
    // the floor under this design, and the target is set against it. The loop without the stat is
    // shown too, with how far the disk check alone keeps any implementation from it.
    if (ourRate > 0 && bareRate > 0) {
        std::printf("  read:  engine %8.0f files/s  open+pread+close %8.0f files/s  -> engine/bare %5.2fx",
                    ourRate, bareRate, ourRate / bareRate);
        if (diskFirstRate > 0)
            std::printf("  (the disk check alone allows at most %4.2fx)", diskFirstRate / bareRate);
        std::printf("\n");
    }
    if (ourRate > 0 && diskFirstRate > 0) {
        std::printf(
            "  read:  engine %8.0f files/s  stat+open+pread+close %8.0f files/s  -> engine/floor %5.2fx  "
            "(target >= 0.8x: %s)\n",
            ourRate, diskFirstRate, ourRate / diskFirstRate,
            ourRate >= 0.8 * diskFirstRate ? "met" : "NOT met");
    }
    return 0;
}

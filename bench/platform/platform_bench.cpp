// Speed of the engine over its platform layers, to set a native build beside the Windows build run
// under Wine on the same machine: the console's throughput with one and two logging threads, archive
// mounting and reading, and the Mutex alone. The console and archive workloads are the engine's side
// of console_bench and archive_bench. Built and run by scripts/platform-figures.sh, not by the tests.
// Depends on kestrelengine (console, filesystem, archive, thread) and Google Benchmark.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "../workloads.h"
#include "kestrelengine/archive.h"
#include "kestrelengine/console.h"
#include "kestrelengine/filesystem.h"
#include "kestrelengine/thread.h"

namespace {

namespace fs = Norvo::FileSystem;
using Clock = std::chrono::steady_clock;

// ---- Console: lines until all are in the file that standard output was sent to ----

using BenchWorkload::kHead;
using BenchWorkload::kLines;
using BenchWorkload::kTail;
using BenchWorkload::lineBytes;

std::filesystem::path gStdoutFile;
uintmax_t gExpectedBytes = 0;  // what the file must hold once every line logged so far is in it

void logRange(int first, int count) {
    for (int i = first; i < first + count; ++i)
        Norvo::Console::out("bench") << kHead << i << kTail << std::endl;
}

void BM_Console(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    Norvo::Console::out("bench");  // the console and its writer are up before timing starts
    const uintmax_t bytes = lineBytes(0, kLines);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(logRange, t * (kLines / threads), kLines / threads);
        for (std::thread& w : workers) w.join();
        gExpectedBytes += bytes;
        while (std::filesystem::file_size(gStdoutFile) < gExpectedBytes) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}
BENCHMARK(BM_Console)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---- Archives: 10,000 entries of 4 KiB mounted, then 1,000 of them read ----

using BenchWorkload::BM_NorvoMount;
using BenchWorkload::BM_NorvoRead;
BENCHMARK(BM_NorvoMount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NorvoRead)->Unit(benchmark::kMillisecond);

// ---- The Mutex: one lock and unlock, alone and with two threads taking turns ----

Norvo::Mutex gMutex;
long gCounter = 0;

void BM_MutexLockUnlock(benchmark::State& state) {
    for (auto _ : state) {
        Norvo::MutexLock lock(gMutex);
        benchmark::DoNotOptimize(++gCounter);
    }
}
BENCHMARK(BM_MutexLockUnlock)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::cerr << "usage: platform_bench FOLDER [benchmark options]   (FOLDER: where the files go)\n";
        return 2;
    }
    std::error_code error;
    std::filesystem::current_path(argv[1], error);
    if (error) {
        std::cerr << "platform_bench: cannot enter " << argv[1] << ": " << error.message() << "\n";
        return 1;
    }
    BenchWorkload::writeNorvoArchive();
    // Standard output goes to a file in binary mode (the same bytes on every platform), the report
    // to standard error.
    gStdoutFile = std::filesystem::absolute("stdout.txt");
    if (!std::freopen(gStdoutFile.string().c_str(), "wb", stdout)) return 1;
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

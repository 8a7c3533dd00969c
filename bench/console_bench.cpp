// Console speed: lines per second and line-to-output delay, side by side with spdlog's async logger.
// Depends on kestrelengine/console.h, Google Benchmark, spdlog and POSIX file descriptors.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kestrelengine/console.h"
#include "workloads.h"

namespace {

using Clock = std::chrono::steady_clock;

using BenchWorkload::kHead;
using BenchWorkload::kLines;
using BenchWorkload::kTail;
using BenchWorkload::lineBytes;
// The same text as kHead, the number and kTail, for the peer.
constexpr const char* kSpdlogFormat = "frame {} ship x=0.5123 y=0.2500 heading=90 speed=0.0125 ok";

std::string gFilePath;  // spdlog's file sink writes here

// Figures for the closing summary, by name: every measured run, of every call of the benchmark.
std::map<std::string, std::vector<double>> gFigures;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

long long sizeOfFd(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

long long sizeOfPath(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Waits, sleeping briefly between looks, until the file has at least `bytes` bytes.
void waitForBytes(const std::function<long long()>& size, long long bytes) {
    while (size() < bytes) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// Runs `logRange(first, count)` on `threads` threads that share the lines evenly; returns when all
// have returned.
void logOnThreads(int threads, const std::function<void(int, int)>& logRange) {
    std::vector<std::thread> workers;
    const int share = kLines / threads;
    for (int t = 0; t < threads; ++t) workers.emplace_back(logRange, t * share, share);
    for (std::thread& w : workers) w.join();
}

// One throughput benchmark: each iteration empties the file, logs kLines lines and waits until the
// file holds them all. The iteration time is that whole span; the callers' span is kept apart.
void measureThroughput(benchmark::State& state, const std::string& label,
                       const std::function<void(int, int)>& logRange, const std::function<long long()>& size,
                       const std::function<void()>& truncateFile, const std::function<void()>& afterLogging) {
    const int threads = static_cast<int>(state.range(0));
    const long long bytes = lineBytes(0, kLines);
    double callerSeconds = 0;
    for (auto _ : state) {
        truncateFile();
        const Clock::time_point start = Clock::now();
        logOnThreads(threads, logRange);
        const Clock::time_point logged = Clock::now();
        afterLogging();
        waitForBytes(size, bytes);
        const Clock::time_point done = Clock::now();
        state.SetIterationTime(seconds(done - start));
        callerSeconds += seconds(logged - start);
        gFigures[label + "/" + std::to_string(threads)].push_back(kLines / seconds(done - start));
        if (size() != bytes) state.SkipWithError("the file does not hold exactly the lines logged");
    }
    const double lines = static_cast<double>(state.iterations()) * kLines;
    state.SetItemsProcessed(static_cast<int64_t>(lines));
    state.counters["caller_lines_per_s"] = benchmark::Counter(lines / callerSeconds);
}

void truncateStdout() {
    std::fflush(stdout);
    if (ftruncate(1, 0) != 0) std::abort();
}

// ---------------------------------------------------------------------------------------------
// This engine's console

void logConsoleRange(int first, int count) {
    for (int i = first; i < first + count; ++i)
        Norvo::Console::out("bench") << kHead << i << kTail << std::endl;
}

void BM_Console(benchmark::State& state) {
    Norvo::Console::out("bench");  // the console and its writer are up before timing starts
    measureThroughput(
        state, "console", logConsoleRange, [] { return sizeOfFd(1); }, truncateStdout, [] {});
}

// ---------------------------------------------------------------------------------------------
// spdlog, asynchronous: one worker thread, the default queue of 8192 messages, blocking when full.

struct SpdlogAsync {
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<spdlog::async_logger> logger;

    explicit SpdlogAsync(spdlog::sink_ptr sink)
        : pool(std::make_shared<spdlog::details::thread_pool>(8192, 1)),
          logger(std::make_shared<spdlog::async_logger>("bench", std::move(sink), pool,
                                                        spdlog::async_overflow_policy::block)) {
        logger->set_pattern("%v");  // the message alone, as the console prints it
    }
    ~SpdlogAsync() {
        logger.reset();
        pool.reset();  // drains the queue and joins the worker
    }

    std::function<void(int, int)> logRange() {
        spdlog::async_logger* l = logger.get();
        return [l](int first, int count) {
            for (int i = first; i < first + count; ++i) l->info(kSpdlogFormat, i);
        };
    }
};

// To standard output, which spdlog's stdout sink flushes after every line, as the console does.
void BM_SpdlogAsyncStdout(benchmark::State& state) {
    SpdlogAsync spd(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    measureThroughput(
        state, "spdlog-stdout", spd.logRange(), [] { return sizeOfFd(1); }, truncateStdout, [] {});
}

// To a file of its own through its buffered file sink, flushed once at the end of each run.
void BM_SpdlogAsyncFile(benchmark::State& state) {
    SpdlogAsync spd(std::make_shared<spdlog::sinks::basic_file_sink_mt>(gFilePath, true));
    spdlog::async_logger* l = spd.logger.get();
    measureThroughput(
        state, "spdlog-file", spd.logRange(), [] { return sizeOfPath(gFilePath); },
        [] {
            if (truncate(gFilePath.c_str(), 0) != 0) std::abort();
        },
        [l] { l->flush(); });
}

// ---------------------------------------------------------------------------------------------
// Latency: one line at a time, from just before it is logged until its last byte is in the file.
// A pseudo-random pause (not timed) before each line keeps the probes from falling into step with
// the console's 10 ms writer cycle.

void measureLatency(benchmark::State& state, const std::string& label,
                    const std::function<void(int)>& logLine) {
    unsigned seed = 12345;
    double total = 0;
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::microseconds((seed >> 8) % 10000));
        std::fflush(stdout);
        const long long expected = sizeOfFd(1) + lineBytes(i, 1);
        const Clock::time_point start = Clock::now();
        logLine(i);
        while (sizeOfFd(1) < expected) std::this_thread::yield();
        const double s = seconds(Clock::now() - start);
        state.SetIterationTime(s);
        total += s;
        worst = std::max(worst, s);
        ++i;
    }
    state.counters["worst_us"] = worst * 1e6;
    gFigures[label].push_back(total / static_cast<double>(state.iterations()));
}

void BM_ConsoleLatency(benchmark::State& state) {
    std::ostream& stream = Norvo::Console::out("bench");
    measureLatency(state, "console-latency",
                   [&stream](int i) { stream << kHead << i << kTail << std::endl; });
}

void BM_SpdlogAsyncStdoutLatency(benchmark::State& state) {
    SpdlogAsync spd(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    spdlog::async_logger* l = spd.logger.get();
    measureLatency(state, "spdlog-stdout-latency", [l](int i) { l->info(kSpdlogFormat, i); });
}

BENCHMARK(BM_Console)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SpdlogAsyncStdout)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SpdlogAsyncFile)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ConsoleLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_SpdlogAsyncStdoutLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void printRatio(std::ostream& os, const char* what, const std::string& oursName,
                const std::string& theirsName, bool higherIsBetter) {
    auto a = gFigures.find(oursName);
    auto b = gFigures.find(theirsName);
    if (a == gFigures.end() || b == gFigures.end()) return;
    const double ours = median(a->second);
    const double theirs = median(b->second);
    os << "  " << std::left << std::setw(44) << what << std::right << std::setw(12) << std::setprecision(4)
       << ours << "  vs " << std::setw(12) << theirs << "  ratio " << std::setprecision(3) << ours / theirs
       << (higherIsBetter ? "" : " (lower is better)") << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output is pointed at a temporary file for the whole run and the report goes to the
    // original standard output; a run counts as done only when all its bytes are in the file.
    std::fflush(stdout);
    const int reportFd = dup(1);
    char outTemplate[] = "/tmp/norvo-console-bench-stdout-XXXXXX";
    char fileTemplate[] = "/tmp/norvo-console-bench-file-XXXXXX";
    const int outFd = mkstemp(outTemplate);
    const int fileFd = mkstemp(fileTemplate);
    if (reportFd < 0 || outFd < 0 || fileFd < 0) {
        std::perror("console_bench: temporary files");
        return 1;
    }
    close(fileFd);
    gFilePath = fileTemplate;
    // Appending, so emptying the file between runs leaves no hole before the next line.
    fcntl(outFd, F_SETFL, fcntl(outFd, F_GETFL) | O_APPEND);
    dup2(outFd, 1);
    close(outFd);

    __gnu_cxx::stdio_filebuf<char> reportBuf(reportFd, std::ios::out);
    std::ostream report(&reportBuf);

    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter(isatty(reportFd) ? benchmark::ConsoleReporter::OO_Defaults
                                                         : benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    report << "\nConsole against spdlog's asynchronous logger, " << kLines
           << " lines of about 60 bytes, until all are in the file (lines per second, median of all runs):\n";
    printRatio(report, "1 thread, spdlog to stdout (flush per line)", "console/1", "spdlog-stdout/1", true);
    printRatio(report, "1 thread, spdlog to its buffered file sink", "console/1", "spdlog-file/1", true);
    printRatio(report, "2 threads, spdlog to stdout (flush per line)", "console/2", "spdlog-stdout/2", true);
    printRatio(report, "2 threads, spdlog to its buffered file sink", "console/2", "spdlog-file/2", true);
    report << "Mean time from a finished line to its appearance in the file (seconds):\n";
    printRatio(report, "1 line, spdlog to stdout", "console-latency", "spdlog-stdout-latency", false);
    report.flush();

    unlink(outTemplate);
    unlink(fileTemplate);
    return 0;
}

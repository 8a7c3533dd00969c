// Test support: the crash harness for a logger. A child process logs numbered lines from several
// threads and ends at a chosen point by a failed assertion, abort, std::terminate, a fault or exit;
// the parent checks its output: every line whose call had returned is there, whole, in its thread's
// order. Shared by the console's tests and by the benchmark that runs a peer logger through it.
// Depends on the C++ standard library only (the logger and the way the child is started are the
// caller's).
#pragma once

#undef NDEBUG
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace NorvoTest {
namespace LogCrash {

// How the child ends once enough lines have returned.
enum class Ending { assertion, failAssertion, abort, terminate, fault, exit };

struct EndingName {
    Ending ending;
    const char* name;
};

const EndingName kEndings[] = {
    {Ending::assertion, "assertion"}, {Ending::failAssertion, "failAssertion"},
    {Ending::abort, "abort"},         {Ending::terminate, "terminate"},
    {Ending::fault, "fault"},         {Ending::exit, "exit"},
};

inline const char* endingName(Ending ending) {
    for (const EndingName& e : kEndings) {
        if (e.ending == ending) return e.name;
    }
    return "?";
}

inline bool endingFromName(const char* name, Ending& ending) {
    for (const EndingName& e : kEndings) {
        if (std::strcmp(e.name, name) == 0) {
            ending = e.ending;
            return true;
        }
    }
    return false;
}

// The text after the numbers of every line: long enough that a cut line shows.
constexpr const char* kPayload = "the quick brown fox jumps over the lazy dog";
// Each thread stops logging after this many lines (the child ends long before, in practice).
constexpr long kMaxLinesPerThread = 1000000;
// Written on standard error just before the end: the lines of each thread that had returned.
constexpr const char* kReturnedWord = "returned";

// What the child is to do. With threads 0 the child's main thread logs alone (where there are no
// threads), as thread 0.
struct Plan {
    int threads = 4;
    long target = 0;  // end once at least this many lines in all have returned,
    int pauseMs = 0;  // and then this much later, so that the end may come in any phase of the logger
    Ending ending = Ending::exit;
};

// The logging threads nap this long after each burst of lines: a pause before the end spans several
// cycles of a logger's writer without piling up more output than a check can read quickly.
constexpr int kBurstLines = 32;
constexpr int kNapMicroseconds = 100;

// Logs line `number` of thread `thread` and returns once the logger has taken it.
typedef void (*LogLine)(int thread, long number, const char* payload);

// Threads that log numbered lines until the process ends, counting the lines whose call returned.
// With threads 0 nothing is started: logAlone logs on the calling thread instead. Made with new and
// never deleted: its threads go on logging while the process ends.
class Loggers {
public:
    Loggers(int threads, LogLine logLine) : logLine(logLine), returned(threads > 0 ? threads : 1) {
        for (std::atomic<long>& r : returned) r.store(0);
        for (int t = 0; t < threads; ++t) workers.emplace_back(&Loggers::logFrom, this, t);
    }

    void logAlone(long lines) {
        for (long i = 0; i < lines; ++i) {
            logLine(0, i, kPayload);
            returned[0].store(i + 1);
        }
    }
    void waitForReturned(long target) {
        for (;;) {
            long total = 0;
            for (std::atomic<long>& r : returned) total += r.load(std::memory_order_acquire);
            if (total >= target) return;
            std::this_thread::yield();
        }
    }
    // Tells the parent, on standard error, how many lines of each thread have returned by now.
    void reportReturned() {
        std::string report = kReturnedWord;
        for (std::atomic<long>& r : returned)
            report += " " + std::to_string(r.load(std::memory_order_acquire));
        report += "\n";
        std::fputs(report.c_str(), stderr);
        std::fflush(stderr);
    }

private:
    void logFrom(int thread) {
        for (long i = 0; i < kMaxLinesPerThread; ++i) {
            logLine(thread, i, kPayload);
            returned[static_cast<size_t>(thread)].store(i + 1, std::memory_order_release);
            if (i % kBurstLines == kBurstLines - 1)
                std::this_thread::sleep_for(std::chrono::microseconds(kNapMicroseconds));
        }
    }

    LogLine logLine;
    std::vector<std::atomic<long>> returned;
    std::vector<std::thread> workers;
};

// Writes through a null pointer: a real fault, also where a sanitizer would stop the write before it
// happens (an address sanitizer still reports the fault itself, then aborts).
#if defined(__GNUC__)
__attribute__((no_sanitize("null")))
#endif
inline void
writeToAddressZero() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

// Ends the process as ending says. failAssertion is the logger's own reporter of a failed assertion.
[[noreturn]] inline void endProcess(Ending ending, void (*failAssertion)(const char*)) {
    switch (ending) {
        case Ending::assertion:
            assert(!"the harness ends the child");
            break;
        case Ending::failAssertion:
            failAssertion("the harness ends the child");
            break;
        case Ending::abort:
            std::abort();
        case Ending::terminate:
            std::terminate();
        case Ending::fault:
            writeToAddressZero();
            break;
        case Ending::exit:
            break;
    }
    std::exit(0);
}

// Plays the plan in this process, which it ends.
[[noreturn]] inline void playChild(const Plan& plan, LogLine logLine, void (*failAssertion)(const char*)) {
    Loggers* loggers = new Loggers(plan.threads, logLine);  // never deleted: its threads log to the end
    if (plan.threads > 0) {
        loggers->waitForReturned(plan.target);
    } else {
        loggers->logAlone(plan.target);
    }
    if (plan.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(plan.pauseMs));
    loggers->reportReturned();
    endProcess(plan.ending, failAssertion);
}

// What the parent found in a child's output.
struct Verdict {
    bool ok = true;          // every line whole, in its thread's order, none twice, none missing
    long returned = 0;       // lines that had returned before the end
    long returnedShown = 0;  // of those, how many were printed
    int reports = 0;         // lines of `allowed` seen
    int dropNotices = 0;     // "N lines dropped" lines seen
    std::string problem;     // the first thing wrong, for the failure message
};

// Reads the child's output (standard output and error). Lines that are neither log lines nor one of
// `allowed` (an assertion report the logger prints itself, say) are faults, and so is a line that had
// returned but comes after such a report. A line "N lines dropped" (a logger that drops lines it has
// no room for) is taken as such: a thread's numbers may jump after one, and whether a line that had
// returned is missing is checked all the same.
inline Verdict check(const std::string& out, const std::string& err, const std::vector<std::string>& allowed,
                     int threads) {
    Verdict v;
    const int count = threads > 0 ? threads : 1;
    std::vector<long> returned(static_cast<size_t>(count), -1);
    const size_t at = err.rfind(std::string(kReturnedWord) + " ");
    if (at == std::string::npos) {
        v.ok = false;
        v.problem = "the child did not say how many lines had returned; its error output:\n" + err;
        return v;
    }
    {
        std::istringstream numbers(err.substr(at + std::strlen(kReturnedWord)));
        for (long& r : returned) numbers >> r;
        for (long r : returned) {
            if (r < 0) {
                v.ok = false;
                v.problem = "unreadable count of returned lines: " + err.substr(at);
                return v;
            }
            v.returned += r;
        }
    }
    std::vector<long> next(static_cast<size_t>(count), 0);  // each thread's next number
    std::vector<std::vector<bool>> seen(static_cast<size_t>(count));
    size_t start = 0;
    long lineNumber = 0;
    auto fault = [&](const std::string& what) {
        if (v.ok) v.problem = "output line " + std::to_string(lineNumber) + ": " + what;
        v.ok = false;
    };
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        const bool unended = end == std::string::npos;
        if (unended) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (unended) {
            fault("an unfinished last line: " + line);
            break;
        }
        bool isAllowed = false;
        for (const std::string& a : allowed) isAllowed = isAllowed || line == a;
        if (isAllowed) {
            ++v.reports;
            continue;
        }
        unsigned long long dropped = 0;
        char dropWords[16] = {0};
        if (std::sscanf(line.c_str(), "%llu %15[a-z ]", &dropped, dropWords) == 2 &&
            line == std::to_string(dropped) + " lines dropped") {
            ++v.dropNotices;
            continue;
        }
        int thread = -1;
        long number = -1;
        char tail = 0;
        char payload[128] = {0};
        // "t<thread> n<number> <payload>": the payload's words are compared whole below.
        if (std::sscanf(line.c_str(), "t%d n%ld %127[^\n]%c", &thread, &number, payload, &tail) != 3 ||
            thread < 0 || thread >= count || number < 0 || std::strcmp(payload, kPayload) != 0 ||
            line != "t" + std::to_string(thread) + " n" + std::to_string(number) + " " + kPayload) {
            fault("not a whole log line: " + line);
            continue;
        }
        std::vector<bool>& s = seen[static_cast<size_t>(thread)];
        if (static_cast<size_t>(number) >= s.size()) s.resize(static_cast<size_t>(number) + 1, false);
        if (s[static_cast<size_t>(number)]) fault("printed twice: " + line);
        s[static_cast<size_t>(number)] = true;
        const long expected = next[static_cast<size_t>(thread)];
        if (v.dropNotices > 0 ? number < expected : number != expected)
            fault("out of its thread's order: " + line);
        if (v.reports > 0 && number < returned[static_cast<size_t>(thread)])
            fault("had returned before the end but comes after the report: " + line);
        next[static_cast<size_t>(thread)] = number + 1;
    }
    for (int t = 0; t < count; ++t) {
        const std::vector<bool>& s = seen[static_cast<size_t>(t)];
        for (long n = 0; n < returned[static_cast<size_t>(t)]; ++n) {
            if (static_cast<size_t>(n) < s.size() && s[static_cast<size_t>(n)]) ++v.returnedShown;
        }
    }
    if (v.ok && v.returnedShown < v.returned) {
        v.ok = false;
        v.problem = std::to_string(v.returned - v.returnedShown) + " of " + std::to_string(v.returned) +
                    " lines that had returned are missing";
    }
    return v;
}

}  // namespace LogCrash
}  // namespace NorvoTest

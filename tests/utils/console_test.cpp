// Tests of the console: lines and their decoration, channels, capture, and whole processes' output:
// crashes, the end of the process while threads log, and an output nobody reads.
// Depends on kestrelengine/console.h, thread.h and malassert.h, the test platform layer (children rerun
// this binary) and the crash harness (log_crash_harness.h).
#include "kestrelengine/console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrelengine/malassert.h"
#include "kestrelengine/thread.h"
#include "log_crash_harness.h"
#include "test_platform.h"

namespace {

using Norvo::Console::out;

// Set in the environment of a child run: the name of the scenario it plays before exiting.
constexpr const char* kChildVar = "NORVO_CONSOLE_TEST_CHILD";

// Under a sanitizer children start and log tens of times slower, and a fault is the sanitizer's to report.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = kThreadSanitizer;
#endif

// ---------------------------------------------------------------------------------------------
// Scenarios played by child processes. Each one runs before the test framework starts (so the
// child's standard output holds only what the console prints) and then ends the process.

void scenarioPending() {
    // Logged right after the console starts, so all three are still queued when exit comes.
    out("info") << "one" << std::endl;
    out("error") << "two" << std::endl;
    out("info") << "three" << std::endl;
}

void scenarioUnfinished() {
    Norvo::Console::setColor("warning", "31");
    out("info") << "first" << std::endl;
    out("info") << "partial";
    out("warning") << "also";  // printed without its colour
}

// Lines longer than the writer's batches, between short ones.
const std::string kLongA(5000, 'a');
const std::string kLongC(9000, 'c');

void scenarioLongLines() {
    out("info") << kLongA << std::endl;
    out("info") << "b" << std::endl;
    out("info") << kLongC << std::endl;
    out("info") << "d" << std::endl;
}

void scenarioDecorated() {
    Norvo::Console::setPrefix("c", "> ");
    Norvo::Console::setColor("c", "32");
    out("c") << "hi" << std::endl;
    out("c") << std::endl;
    Norvo::Console::setColor("e", "31");
    out("e") << std::endl;
    out("plain") << "abc\r\n";
}

void scenarioHidden() {
    Norvo::Console::setCapture("hidden", true);
    Norvo::Console::setShowOutput("hidden", false);
    out("hidden") << "secret" << std::endl;
    out("info") << "visible" << std::endl;
    std::vector<std::string> lines;
    Norvo::Console::takeCapturedLines(lines);
    out("info") << "captured " << lines.size() << std::endl;
}

void scenarioSynchronous() {
    Norvo::Console::setSynchronous("sync", true);
    out("sync") << "direct" << std::endl;
    // No exit handlers, no writer cycle: only what was printed at once survives.
    std::_Exit(0);
}

void logAfterShutdown() {
    std::vector<std::string> lines(1, "kept");
    Norvo::Console::setCapture("info", true);
    Norvo::Console::setColor("info", "31");
    Norvo::Console::takeCapturedLines(lines);
    out("info") << "late " << lines.size() << std::endl;
    out(7) << "late number" << std::endl;
}

void scenarioLate() {
    // Registered before the console exists, so it runs after the console is destroyed at exit.
    std::atexit(logAfterShutdown);
    Norvo::Console::setCapture("info", true);
    out("info") << "early" << std::endl;
}

// The program's own handler for abort, installed before the console starts: it is still called, after
// the console's lines, and it may end the program through exit.
void ownAbortHandler(int) {
    std::fputs("the program's own handler\n", stdout);
    std::exit(3);
}

void scenarioOwnHandler() {
    std::signal(SIGABRT, ownAbortHandler);
    out("info") << "one" << std::endl;
    out("error") << "two" << std::endl;
    std::abort();
}

void getConsoleAfterShutdown() {
    Norvo::Console::getMainConsole();
}

void scenarioDead() {
    std::atexit(getConsoleAfterShutdown);
    out("info") << "early" << std::endl;
}

void scenarioBufferDestructor() {
    Norvo::Console::ConsoleBuf* buffer = new Norvo::Console::ConsoleBuf();
    buffer->setPrefix("> ");
    buffer->setColorCode("32");
    {
        std::ostream stream(buffer);
        stream << "abc";
    }
    delete buffer;
}

// Load: several threads, two channels, many lines each.
constexpr int kLoadThreads = 4;
constexpr int kLoadLines = 100000;
const char* const kLoadPayload = "abcdefghijklmnopqrstuvwxyz";

void loadWriter(void* userData) {
    const int thread = *static_cast<int*>(userData);
    std::ostream& a = out("load-a");
    std::ostream& b = out("load-b");
    for (int i = 0; i < kLoadLines; ++i) {
        // Several pieces per line, so a line assembled across threads would show.
        (i % 2 ? b : a) << "t" << thread << " n" << i << " " << kLoadPayload << std::endl;
    }
}

// The writers' first calls are also the process's first use of the console, made concurrently.
void scenarioLoad() {
    int ids[kLoadThreads];
    Norvo::Thread threads[kLoadThreads];
    for (int t = 0; t < kLoadThreads; ++t) {
        ids[t] = t;
        threads[t] = Norvo::Thread(loadWriter, &ids[t]);
    }
    for (Norvo::Thread& thread : threads) thread.join();
}

// The crash harness's child: its plan comes in the environment.
constexpr const char* kThreadsVar = "NORVO_CONSOLE_TEST_THREADS";
constexpr const char* kTargetVar = "NORVO_CONSOLE_TEST_TARGET";
constexpr const char* kEndingVar = "NORVO_CONSOLE_TEST_ENDING";
constexpr const char* kPauseVar = "NORVO_CONSOLE_TEST_PAUSE";

void logHarnessLine(int thread, long number, const char* payload) {
    out("harness") << "t" << thread << " n" << number << " " << payload << std::endl;
}

void scenarioHarness() {
    NorvoTest::keepCrashesQuiet();
    NorvoTest::LogCrash::Plan plan;
    plan.threads = std::atoi(NorvoTest::environmentValue(kThreadsVar));
    plan.target = std::atol(NorvoTest::environmentValue(kTargetVar));
    plan.pauseMs = std::atoi(NorvoTest::environmentValue(kPauseVar));
    if (!NorvoTest::LogCrash::endingFromName(NorvoTest::environmentValue(kEndingVar), plan.ending))
        std::_Exit(2);
    NorvoTest::LogCrash::playChild(plan, logHarnessLine, Norvo::failAssertion);
}

// An output nobody reads until the child has logged everything: lines of about 200 bytes, 40 MB in
// all, more than the console may hold.
constexpr long kStalledLines = 200000;
const std::string kStalledPayload(190, 's');
constexpr const char* kStalledSignal = "logged everything";

void scenarioStalled() {
    const long growthKiB = NorvoTest::peakMemoryGrowthHereKiB([] {
        std::ostream& stream = out("stalled");
        for (long i = 0; i < kStalledLines; ++i) stream << "n" << i << " " << kStalledPayload << std::endl;
    });
    std::fprintf(stderr, "%s, peak memory growth %ld KiB\n", kStalledSignal, growthKiB);
    std::fflush(stderr);
}

struct NamedScenario {
    const char* name;
    void (*run)();
};

const NamedScenario kScenarios[] = {
    {"pending", scenarioPending},
    {"unfinished", scenarioUnfinished},
    {"longlines", scenarioLongLines},
    {"decorated", scenarioDecorated},
    {"hidden", scenarioHidden},
    {"synchronous", scenarioSynchronous},
    {"late", scenarioLate},
    {"dead", scenarioDead},
    {"bufferdtor", scenarioBufferDestructor},
    {"load", scenarioLoad},
    {"harness", scenarioHarness},
    {"ownhandler", scenarioOwnHandler},
    {"stalled", scenarioStalled},
};

// The child that returns from main: the test of that name plays it (see ConsoleExit below), with the
// test framework's own printing turned off so that standard output holds only the console's lines.
constexpr const char* kReturningChild = "returning";

int playChildScenario() {
    const char* name = NorvoTest::environmentValue(kChildVar);
    if (name && std::strcmp(name, kReturningChild) == 0) {
        ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
        delete listeners.Release(listeners.default_result_printer());
        return 0;
    }
    if (!name) return 0;
    for (const NamedScenario& scenario : kScenarios) {
        if (std::strcmp(scenario.name, name) == 0) {
            scenario.run();
            std::exit(0);
        }
    }
    std::fprintf(stderr, "unknown scenario %s\n", name);
    std::_Exit(2);
}

[[maybe_unused]] const int childScenarioPlayed = playChildScenario();

// ---------------------------------------------------------------------------------------------
// Running a child

using NorvoTest::ChildResult;

typedef std::vector<std::pair<std::string, std::string>> Environment;

// Starts this test binary again in a fresh process that plays `scenario`, and collects its output
// (written through the run-time's text-mode standard output).
ChildResult runScenario(const std::string& scenario, const Environment& extra = {},
                        const std::vector<std::string>& arguments = {}) {
    const std::string exe = NorvoTest::thisExecutable();
    if (exe.empty()) {
        ADD_FAILURE() << "cannot find this executable";
        return ChildResult();
    }
    Environment environment = extra;
    environment.emplace_back(kChildVar, scenario);
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildResult result = NorvoTest::runProgram(argv, environment);
    result.out = NorvoTest::fromTextMode(result.out);
    return result;
}

bool exitedCleanly(const ChildResult& result) {
    return NorvoTest::exitCode(result) == 0;
}

// ---------------------------------------------------------------------------------------------
// Whole processes: exact standard output and how the process ends.

struct ProcessCase {
    const char* scenario;
    std::string expectedOut;
    bool aborts;
};

const ProcessCase kProcessCases[] = {
    // Queued lines are printed at exit, in the order they were finished across channels.
    {"pending", "one\ntwo\nthree\n", false},
    // Unfinished lines are printed at exit as they are, in channel name order, with a newline.
    {"unfinished", "first\npartial\nalso\n", false},
    {"longlines", kLongA + "\nb\n" + kLongC + "\nd\n", false},
    // Prefix outside the colour; empty lines still carry the colour; CR ends a line too.
    {"decorated",
     "> \x1b[32mhi\x1b[0m\n"
     "> \x1b[32m\x1b[0m\n"
     "\x1b[31m\x1b[0m\n"
     "abc\n"
     "\n",
     false},
    // A channel that does not show its lines neither prints nor captures them.
    {"hidden", "visible\ncaptured 0\n", false},
    // A synchronous channel prints on the logging thread at once.
    {"synchronous", "direct\n", false},
    // After the console is gone, logging goes straight to standard output and the rest does nothing.
    {"late", "early\nlate 1\nlate number\n", false},
    {"dead", "early\nAssertion \"Getting main console after death! This is really bad!\"failed.\n", true},
    // A buffer prints its unfinished line unchanged when destroyed.
    {"bufferdtor", "abc\n", false},
};

class ConsoleProcess : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(ConsoleProcess, PrintsExactlyAndEndsAsExpected) {
    const ProcessCase& c = GetParam();
    ChildResult r = runScenario(c.scenario);
    EXPECT_EQ(c.expectedOut, r.out);
    if (c.aborts) {
        EXPECT_TRUE(NorvoTest::endedByAbort(r)) << "status " << r.status << "\n" << r.err;
    } else {
        EXPECT_TRUE(exitedCleanly(r)) << "status " << r.status << "\n" << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ConsoleProcess, ::testing::ValuesIn(kProcessCases),
                         [](const ::testing::TestParamInfo<ProcessCase>& info) {
                             return std::string(info.param.scenario);
                         });

#if defined(__EMSCRIPTEN__)
constexpr bool kAbortCallsHandlers = false;  // the browser's run-time ends at abort without a signal
#else
constexpr bool kAbortCallsHandlers = true;
#endif

TEST(ConsoleCrashHandlers, TheProgramsOwnHandlerIsCalledAfterTheLinesAndMayEndItThroughExit) {
    if (!kAbortCallsHandlers) GTEST_SKIP() << "abort calls no handler of the program here";
    // Such a handler's exit (and its printing) is not safe in a signal handler, and this sanitizer says so.
    if (kThreadSanitizer) GTEST_SKIP() << "the thread sanitizer stops a handler that calls exit";
    ChildResult r = runScenario("ownhandler");
    EXPECT_EQ("one\ntwo\nthe program's own handler\n", r.out);
    EXPECT_EQ(3, NorvoTest::exitCode(r)) << "status " << r.status << "\n" << r.err;
}

// Parses "t<thread> n<number> <payload>"; false if the line is anything else.
bool parseLoadLine(const std::string& line, int& thread, int& number) {
    char payload[64];
    char tail;
    if (std::sscanf(line.c_str(), "t%d n%d %63s%c", &thread, &number, payload, &tail) != 3) return false;
    if (thread < 0 || thread >= kLoadThreads || number < 0 || number >= kLoadLines) return false;
    std::ostringstream again;
    again << "t" << thread << " n" << number << " " << kLoadPayload;
    return again.str() == line;
}

TEST(ConsoleLoad, EveryLineOfFourThreadsIsPrintedOnceWholeAndInOrder) {
    if (!Norvo::threadsAvailable()) GTEST_SKIP() << "this build has no threads";
    ChildResult r = runScenario("load");
    ASSERT_TRUE(exitedCleanly(r)) << "status " << r.status << "\n" << r.err;
    ASSERT_FALSE(r.out.empty());
    ASSERT_EQ('\n', r.out.back());

    std::vector<int> next(kLoadThreads, 0);  // the number each thread's next line must carry
    size_t lineCount = 0;
    int badLines = 0;
    size_t start = 0;
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        const std::string line = r.out.substr(start, end - start);
        start = end + 1;
        ++lineCount;
        int thread = -1, number = -1;
        if (!parseLoadLine(line, thread, number) || number != next[thread]) {
            if (++badLines <= 5) ADD_FAILURE() << "line " << lineCount << " out of place: " << line;
            continue;
        }
        ++next[thread];
    }
    EXPECT_EQ(0, badLines);
    EXPECT_EQ(static_cast<size_t>(kLoadThreads) * kLoadLines, lineCount);
    for (int t = 0; t < kLoadThreads; ++t) EXPECT_EQ(kLoadLines, next[t]) << "thread " << t;
}

// ---------------------------------------------------------------------------------------------
// Crashes and the end of the process: children that log from several threads and end at a random
// point (the crash harness). Every line whose std::endl had returned must be printed, whole and in its
// thread's order, and the process must end as it would without the console.

using NorvoTest::LogCrash::Ending;
using NorvoTest::LogCrash::Verdict;

// Children per ending: 1,002 in all natively. A child starts and logs tens of times slower under a
// sanitizer and under Wine.
#if defined(_WIN32) && NORVO_CROSSCOMPILING
constexpr int kRunsPerEnding = 10;
#else
constexpr int kRunsPerEnding = kThreadSanitizer ? 8 : kSanitized ? 25 : 167;
#endif
// Each child ends once between none and this many lines have returned in all, half of them at once,
// half up to a few of the writer's 10 ms cycles later.
constexpr long kMostLinesBeforeTheEnd = 3000;
constexpr int kLongestPauseMs = 25;
constexpr int kHarnessThreads = 4;

const char* const kHarnessReport = "Assertion \"the harness ends the child\"failed.";

// Whether the child's status is what the ending gives without the console's handlers.
bool endedAsItWould(Ending ending, const ChildResult& r) {
    switch (ending) {
        case Ending::exit:
            return NorvoTest::exitCode(r) == 0;
        case Ending::fault:
            // A sanitizer reports the fault itself, then ends the process its own way.
            return NorvoTest::isFaultStatus(r.status) || (kSanitized && NorvoTest::exitCode(r) != 0);
        default:
            return NorvoTest::endedByAbort(r);
    }
}

struct HarnessPoint {
    long target;
    int pauseMs;
};

// Runs the harness's child and checks it; empty when all is well, else what went wrong.
std::string runHarnessChild(int threads, HarnessPoint end, Ending ending) {
    ChildResult r = runScenario("harness", {{kThreadsVar, std::to_string(threads)},
                                            {kTargetVar, std::to_string(end.target)},
                                            {kPauseVar, std::to_string(end.pauseMs)},
                                            {kEndingVar, NorvoTest::LogCrash::endingName(ending)}});
    const Verdict v = NorvoTest::LogCrash::check(r.out, r.err, {kHarnessReport}, threads);
    std::ostringstream problem;
    if (!v.ok) problem << v.problem << "; ";
    if (v.reports != (ending == Ending::failAssertion ? 1 : 0))
        problem << v.reports << " assertion reports; ";
    if (!endedAsItWould(ending, r)) problem << "ended with status " << r.status << "; ";
    if (problem.str().empty()) return "";
    problem << "(" << threads << " threads, " << end.target << " lines, " << end.pauseMs << " ms, "
            << NorvoTest::LogCrash::endingName(ending) << ")\n"
            << r.err.substr(0, 2000);
    return problem.str();
}

// Runs the harness's child for each end point, a few at a time; gives what went wrong, by run.
std::vector<std::string> runHarnessChildren(const std::vector<HarnessPoint>& targets, Ending ending) {
    std::vector<std::string> problems(targets.size());
    std::atomic<size_t> next(0);
    auto work = [&] {
        for (size_t run = next++; run < targets.size(); run = next++)
            problems[run] = runHarnessChild(kHarnessThreads, targets[run], ending);
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back(work);
    for (std::thread& w : workers) w.join();
    return problems;
}

class ConsoleCrash : public ::testing::TestWithParam<NorvoTest::LogCrash::EndingName> {};

TEST_P(ConsoleCrash, EveryLineThatReturnedIsPrintedInItsThreadsOrder) {
    if (!Norvo::threadsAvailable()) GTEST_SKIP() << "this build has no threads (see ConsoleAlone)";
    const Ending ending = GetParam().ending;
    std::mt19937 random(29 + static_cast<unsigned>(ending));
    std::uniform_int_distribution<long> target(0, kMostLinesBeforeTheEnd);
    std::uniform_int_distribution<int> pause(1, kLongestPauseMs);
    std::vector<HarnessPoint> targets;
    for (int run = 0; run < kRunsPerEnding; ++run)
        targets.push_back({target(random), run % 2 ? pause(random) : 0});
    const std::vector<std::string> problems = runHarnessChildren(targets, ending);
    int failed = 0;
    for (size_t run = 0; run < problems.size(); ++run) {
        if (!problems[run].empty() && ++failed <= 3) ADD_FAILURE() << "run " << run << ": " << problems[run];
    }
    EXPECT_EQ(0, failed) << "of " << kRunsPerEnding << " runs";
}

INSTANTIATE_TEST_SUITE_P(Endings, ConsoleCrash, ::testing::ValuesIn(NorvoTest::LogCrash::kEndings),
                         [](const ::testing::TestParamInfo<NorvoTest::LogCrash::EndingName>& info) {
                             return std::string(info.param.name);
                         });

// Without threads (the browser build) every line is printed as it ends; the same endings, the main
// thread logging alone. A fault is left out there: reading address zero does not fault in WebAssembly.
TEST(ConsoleAlone, EveryLineThatReturnedIsPrintedWhateverEndsTheProcess) {
    for (const NorvoTest::LogCrash::EndingName& e : NorvoTest::LogCrash::kEndings) {
        if (e.ending == Ending::fault && !Norvo::threadsAvailable()) continue;
        SCOPED_TRACE(e.name);
        for (long lines : {0L, 1L, 500L}) EXPECT_EQ("", runHarnessChild(0, {lines, 0}, e.ending));
    }
}

// Sixteen threads go on logging while the process ends: it must end as it was asked to, never through
// the console's own assertion, and no line may be cut or lost.
constexpr int kExitThreads = 16;
constexpr int kExitRuns = kThreadSanitizer ? 2 : 8;

TEST(ConsoleExit, SixteenThreadsLogWhileMainCallsExit) {
    if (!Norvo::threadsAvailable()) GTEST_SKIP() << "this build has no threads";
    for (int run = 0; run < kExitRuns; ++run) {
        EXPECT_EQ("", runHarnessChild(kExitThreads, {200L * run, run}, Ending::exit)) << "run " << run;
    }
}

TEST(ConsoleExit, SixteenThreadsLogWhileMainReturns) {
    if (!Norvo::threadsAvailable()) GTEST_SKIP() << "this build has no threads";
    const char* playing = NorvoTest::environmentValue(kChildVar);
    const std::string self = std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) +
                             "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (playing && std::strcmp(playing, kReturningChild) == 0) {
        // The child: this test returns, and the test program's main with it, while the threads log.
        NorvoTest::LogCrash::Loggers* loggers =
            new NorvoTest::LogCrash::Loggers(kExitThreads, logHarnessLine);
        loggers->waitForReturned(std::atol(NorvoTest::environmentValue(kTargetVar)));
        loggers->reportReturned();
        return;
    }
    for (int run = 0; run < kExitRuns; ++run) {
        ChildResult r = runScenario(kReturningChild, {{kTargetVar, std::to_string(200 * run)}},
                                    {"--gtest_filter=" + self});
        // The one line the test program's own main prints before any test.
        if (r.out.rfind("Running main() from ", 0) == 0) r.out.erase(0, r.out.find('\n') + 1);
        const Verdict v = NorvoTest::LogCrash::check(r.out, r.err, {}, kExitThreads);
        EXPECT_TRUE(v.ok) << "run " << run << ": " << v.problem;
        EXPECT_EQ(0, NorvoTest::exitCode(r)) << "run " << run << ": status " << r.status << "\n" << r.err;
    }
}

// Nobody reads the child's output until it has logged 40 MB: at most 16 MiB wait for the writer, the
// rest is dropped, and the count of what was dropped is printed exactly where it was dropped.
TEST(ConsoleStalledOutput, AtMostSixteenMiBWaitAndDroppedLinesAreCountedExactly) {
    if (!Norvo::threadsAvailable()) GTEST_SKIP() << "this build has no threads: lines are never queued";
    ChildResult r;
    std::string why;
    if (!NorvoTest::runProgramWithOutputStalled({NorvoTest::thisExecutable()}, {{kChildVar, "stalled"}},
                                                kStalledSignal, r, why))
        GTEST_SKIP() << why;
    ASSERT_EQ(0, NorvoTest::exitCode(r)) << "status " << r.status << "\n" << r.err;
    r.out = NorvoTest::fromTextMode(r.out);

    long growthKiB = -1;
    const size_t at = r.err.find("peak memory growth ");
    ASSERT_NE(std::string::npos, at) << r.err;
    growthKiB = std::atol(r.err.c_str() + at + std::strlen("peak memory growth "));
    if (kThreadSanitizer) {
        std::cout
            << "The thread sanitizer's shadow memory grows with the queue's: only the lines are checked\n";
    } else if (growthKiB >= 0) {
        // The queue's 16 MiB and a little for the rest of the program.
        EXPECT_LE(growthKiB, 16 * 1024 + 1024);
    } else {
        std::cout << "This system does not tell a process's peak memory: only the lines are checked\n";
    }

    long next = 0;
    int notices = 0;
    int bad = 0;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        long number = -1;
        char tail = 0;
        unsigned long long dropped = 0;
        char words[32] = {0};
        if (line == "n" + std::to_string(next) + " " + kStalledPayload) {
            ++next;
        } else if (std::sscanf(line.c_str(), "%llu %31[a-z ]%c", &dropped, words, &tail) == 2 &&
                   std::string(words) == "lines dropped" && dropped > 0 &&
                   line == std::to_string(dropped) + " lines dropped") {
            next += static_cast<long>(dropped);
            ++notices;
        } else if (++bad <= 3) {
            ADD_FAILURE() << "line " << next + notices << " out of place: " << line.substr(0, 80)
                          << (std::sscanf(line.c_str(), "n%ld", &number) == 1 ? "" : " (not a log line)");
        }
    }
    EXPECT_EQ(0, bad);
    EXPECT_GE(notices, 1) << "nothing was dropped: the output did not stall";
    EXPECT_EQ(kStalledLines, next) << "printed and dropped lines do not add up to those logged";
}

// ---------------------------------------------------------------------------------------------
// In this process: lines as the console hands them over, seen through capture.

// Gives each test channels of its own and starts it with no captured lines.
class ConsoleLines : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> discard;
        Norvo::Console::takeCapturedLines(discard);
    }

    static std::string freshChannel() {
        static int counter = 0;
        return "test-channel-" + std::to_string(++counter);
    }

    static std::vector<std::string> taken() {
        std::vector<std::string> lines;
        Norvo::Console::takeCapturedLines(lines);
        return lines;
    }
};

struct LineCase {
    const char* name;
    const char* prefix;
    const char* colorCode;
    const char* text;
    bool endWithEndl;
    std::vector<std::string> lines;
};

const LineCase kLineCases[] = {
    {"EndlFlushAddsNothing", "", "", "abc", true, {"abc"}},
    {"CarriageReturnEndsALine", "", "", "abc\r\n", false, {"abc", ""}},
    {"LoneCarriageReturn", "", "", "x\ry", true, {"x", "y"}},
    {"EmptyLine", "", "", "", true, {""}},
    {"EmptyColouredLine", "", "31", "\n", false, {"\x1b[31m\x1b[0m"}},
    {"PrefixOutsideColour", "> ", "32", "hi\n", false, {"> \x1b[32mhi\x1b[0m"}},
    {"PrefixOnEveryLine", "[x] ", "", "a\nb\n", false, {"[x] a", "[x] b"}},
    {"UnfinishedLineStaysBack", "", "", "done\nopen", false, {"done"}},
};

class ConsoleLineCases : public ConsoleLines, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ConsoleLineCases, SameLinesWrittenAsOneRunOrCharacterByCharacter) {
    const LineCase& c = GetParam();
    for (bool byCharacter : {false, true}) {
        SCOPED_TRACE(byCharacter ? "character by character" : "as one run");
        const std::string channel = freshChannel();
        Norvo::Console::setCapture(channel, true);
        Norvo::Console::setPrefix(channel, c.prefix);
        Norvo::Console::setColor(channel, c.colorCode);
        std::ostream& stream = out(channel);
        if (byCharacter) {
            for (const char* p = c.text; *p; ++p) stream.put(*p);
        } else {
            stream << c.text;
        }
        if (c.endWithEndl) stream << std::endl;
        EXPECT_EQ(c.lines, taken());
        stream << '\n';  // close any line left open, so nothing is printed at exit
        taken();
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ConsoleLineCases, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ConsoleLines, NumberAndNameGiveTheSameChannel) {
    EXPECT_EQ(&out(7), &out("7"));
    EXPECT_EQ(&out(-1), &out("-1"));
    EXPECT_EQ(&out(0), &out("0"));
    EXPECT_EQ(&out(2147483647), &out("2147483647"));
    EXPECT_NE(&out(7), &out(70));
    EXPECT_NE(&out(7), &out("07"));
}

TEST_F(ConsoleLines, SetterCreatesTheChannelThatOutThenReturns) {
    const std::string channel = freshChannel();
    Norvo::Console::setColor(channel, "35");  // first use of the name
    Norvo::Console::setCapture(channel, true);
    out(channel) << "z" << std::endl;
    EXPECT_EQ(std::vector<std::string>{"\x1b[35mz\x1b[0m"}, taken());
}

TEST_F(ConsoleLines, TakeCapturedLinesAppendsOldestFirstThenHasNothingMore) {
    const std::string first = freshChannel();
    const std::string second = freshChannel();
    Norvo::Console::setCapture(first, true);
    Norvo::Console::setCapture(second, true);
    out(first) << "one" << std::endl;
    out(second) << "two" << std::endl;
    out(first) << "three" << std::endl;

    std::vector<std::string> lines = {"kept", "also kept"};
    Norvo::Console::takeCapturedLines(lines);
    EXPECT_EQ((std::vector<std::string>{"kept", "also kept", "one", "two", "three"}), lines);
    Norvo::Console::takeCapturedLines(lines);
    EXPECT_EQ(5u, lines.size());
}

TEST_F(ConsoleLines, HiddenChannelCapturesNothingUntilShownAgain) {
    const std::string channel = freshChannel();
    Norvo::Console::setCapture(channel, true);
    Norvo::Console::setShowOutput(channel, false);
    out(channel) << "dropped" << std::endl;
    EXPECT_TRUE(taken().empty());
    Norvo::Console::setShowOutput(channel, true);
    out(channel) << "kept" << std::endl;
    EXPECT_EQ(std::vector<std::string>{"kept"}, taken());
}

TEST_F(ConsoleLines, SettingsAreReadWhenTheLineEnds) {
    const std::string channel = freshChannel();
    Norvo::Console::setCapture(channel, true);
    out(channel) << "begun plain";
    Norvo::Console::setPrefix(channel, "p: ");
    out(channel) << std::endl;
    out(channel) << "next" << std::endl;
    Norvo::Console::setPrefix(channel, "");
    EXPECT_EQ((std::vector<std::string>{"p: begun plain", "p: next"}), taken());
}

TEST_F(ConsoleLines, SynchronousLineIsCapturedOnce) {
    const std::string channel = freshChannel();
    Norvo::Console::setCapture(channel, true);
    Norvo::Console::setSynchronous(channel, true);
    out(channel) << "now" << std::endl;
    EXPECT_EQ(std::vector<std::string>{"now"}, taken());
}

// A child of a fork (as a death test's is) has no writer: it prints its own lines at once, and the
// lines its parent had queued stay the parent's.
TEST_F(ConsoleLines, ForkedChildPrintsItsOwnLinesAtOnceAndNoneOfItsParents) {
    if (!NorvoTest::runInChildForks()) GTEST_SKIP() << "no fork here: a child is a new run of the test";
    const std::string channel = freshChannel();
    out(channel) << "the parent's" << std::endl;  // queued here, and so at the moment of the fork
    ChildResult logs = NorvoTest::runInChild([&channel] {
        out(channel) << "the child's" << std::endl;  // the child then ends without any at-exit work
    });
    EXPECT_EQ("the child's\n", NorvoTest::fromTextMode(logs.out));
    ChildResult aborts = NorvoTest::runInChild([] { std::abort(); });
    EXPECT_TRUE(NorvoTest::endedByAbort(aborts)) << "status " << aborts.status;
    EXPECT_EQ("", aborts.out);
}

// A buffer of its own, with its overflow reachable.
struct OpenConsoleBuf : Norvo::Console::ConsoleBuf {
    using ConsoleBuf::overflow;
};

TEST_F(ConsoleLines, OverflowWithEndOfFileSucceedsAndAddsNothing) {
    typedef std::char_traits<char> Traits;
    OpenConsoleBuf buffer;
    buffer.setCapture(true);
    EXPECT_EQ(0, buffer.overflow('a'));
    EXPECT_EQ(0, buffer.overflow(Traits::eof()));
    EXPECT_EQ(0, buffer.overflow('b'));
    EXPECT_EQ(0, buffer.overflow('\n'));
    EXPECT_EQ(std::vector<std::string>{"ab"}, taken());
}

// Two threads put single characters on one channel in strict alternation.
struct Alternation {
    std::ostream* stream;
    std::atomic<int> turn{0};
    static constexpr int kLines = 12;
    static constexpr int kLength = 6;
};

struct AlternatingWriter {
    Alternation* shared;
    int self;
    char letter;
};

void alternate(void* userData) {
    AlternatingWriter* w = static_cast<AlternatingWriter*>(userData);
    for (int line = 0; line < Alternation::kLines; ++line) {
        for (int i = 0; i <= Alternation::kLength; ++i) {
            while (w->shared->turn.load() != w->self) std::this_thread::yield();
            w->shared->stream->put(i < Alternation::kLength ? w->letter : '\n');
            w->shared->turn.store(1 - w->self);
        }
    }
}

TEST_F(ConsoleLines, InterleavedThreadsEachGetTheirOwnLines) {
    if (!Norvo::threadsAvailable()) GTEST_SKIP() << "this build has no threads";
    const std::string channel = freshChannel();
    Norvo::Console::setCapture(channel, true);
    Alternation shared;
    shared.stream = &out(channel);
    AlternatingWriter a{&shared, 0, 'a'};
    AlternatingWriter b{&shared, 1, 'b'};
    Norvo::Thread ta(alternate, &a);
    Norvo::Thread tb(alternate, &b);
    ta.join();
    tb.join();

    const std::string lineA(Alternation::kLength, 'a');
    const std::string lineB(Alternation::kLength, 'b');
    std::vector<std::string> expected;
    for (int i = 0; i < Alternation::kLines; ++i) {
        expected.push_back(lineA);  // a always ends its line just before b does
        expected.push_back(lineB);
    }
    EXPECT_EQ(expected, taken());
}

}  // namespace

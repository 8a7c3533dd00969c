// Log lines through a crash: the console's crash harness (tests/support/log_crash_harness.h) run with
// this engine's console and with spdlog's asynchronous logger, the peer a programmer would otherwise
// pick, in the same run. For each way of ending (a failed assertion, the engine's failAssertion, abort,
// std::terminate, a null dereference, exit) it prints the share of the lines that had returned which
// reached the output, the runs whose output was whole and in order, and the runs that ended as the
// ending does without a logger.
// Depends on the engine's console and failAssertion, spdlog, the harness and POSIX (posix_spawn,
// pipes, poll). Not a Google Benchmark program: it takes one optional argument, the runs per ending
// (100 unless a number is given; bench.sh's own arguments are ignored).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <spdlog/async.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "kestrelengine/console.h"
#include "kestrelengine/malassert.h"
#include "log_crash_harness.h"

extern char** environ;

namespace {

using NorvoTest::LogCrash::Ending;

constexpr const char* kChildVar = "NORVO_CRASH_BENCH_CHILD";  // "<logger> <ending> <target> <pause>"
constexpr int kDefaultRuns = 100;
constexpr long kMostLinesBeforeTheEnd = 3000;
constexpr int kLongestPauseMs = 25;

// ---- The two loggers, as the child uses them ----

void logWithConsole(int thread, long number, const char* payload) {
    Norvo::Console::out("harness") << "t" << thread << " n" << number << " " << payload << std::endl;
}

spdlog::logger* gSpdlog = nullptr;

void logWithSpdlog(int thread, long number, const char* payload) {
    gSpdlog->info("t{} n{} {}", thread, number, payload);
}

[[noreturn]] void playChild(const char* spec) {
    char logger[16] = {0};
    char endingName[32] = {0};
    NorvoTest::LogCrash::Plan plan;
    if (std::sscanf(spec, "%15s %31s %ld %d", logger, endingName, &plan.target, &plan.pauseMs) != 4 ||
        !NorvoTest::LogCrash::endingFromName(endingName, plan.ending))
        std::_Exit(2);
    rlimit noCore{};
    setrlimit(RLIMIT_CORE, &noCore);
    if (std::strcmp(logger, "spdlog") == 0) {
        // As its documentation sets one up: the default thread pool (a queue of 8192 messages, one
        // worker), blocking when full, to standard output, the message alone.
        std::shared_ptr<spdlog::logger> l = spdlog::create_async<spdlog::sinks::stdout_sink_mt>("harness");
        l->set_pattern("%v");
        gSpdlog = l.get();
        NorvoTest::LogCrash::playChild(plan, logWithSpdlog, Norvo::failAssertion);
    }
    NorvoTest::LogCrash::playChild(plan, logWithConsole, Norvo::failAssertion);
}

// ---- Running a child ----

struct Child {
    int status = -1;
    std::string out, err;
};

Child runChild(const std::string& spec) {
    Child child;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, kChildVar, std::strlen(kChildVar)) != 0) env.push_back(*e);
    }
    env.push_back(std::string(kChildVar) + "=" + spec);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = failed ? 0 : 2;
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            const ssize_t got = read(f.fd, buf, sizeof buf);
            if (got <= 0) {
                close(f.fd);
                f.fd = -1;
                --open;
            } else {
                (f.fd == outPipe[0] ? child.out : child.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
    for (pollfd& f : fds) {
        if (f.fd >= 0) close(f.fd);
    }
    if (!failed) waitpid(pid, &child.status, 0);
    return child;
}

bool endedAsItWould(Ending ending, int status) {
    switch (ending) {
        case Ending::exit:
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        case Ending::fault:
            return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
        default:
            return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    }
}

struct Tally {
    long returned = 0, shown = 0;
    int whole = 0, ended = 0, runs = 0;
};

Tally runMany(const char* logger, Ending ending, int runs) {
    std::mt19937 random(29 + static_cast<unsigned>(ending));
    std::uniform_int_distribution<long> target(0, kMostLinesBeforeTheEnd);
    std::uniform_int_distribution<int> pause(1, kLongestPauseMs);
    Tally tally;
    for (int run = 0; run < runs; ++run) {
        const std::string spec = std::string(logger) + " " + NorvoTest::LogCrash::endingName(ending) + " " +
                                 std::to_string(target(random)) + " " +
                                 std::to_string(run % 2 ? pause(random) : 0);
        const Child child = runChild(spec);
        const NorvoTest::LogCrash::Verdict v = NorvoTest::LogCrash::check(
            child.out, child.err, {"Assertion \"the harness ends the child\"failed."}, 4);
        tally.returned += v.returned;
        tally.shown += v.returnedShown;
        // Whole: nothing cut, doubled or out of order, whether or not lines are missing.
        const bool missingOnly =
            v.ok || v.problem.find("lines that had returned are missing") != std::string::npos;
        tally.whole += missingOnly ? 1 : 0;
        tally.ended += endedAsItWould(ending, child.status) ? 1 : 0;
        ++tally.runs;
    }
    return tally;
}

void printTally(const Tally& t) {
    const double share = t.returned ? 100.0 * double(t.shown) / double(t.returned) : 100.0;
    std::cout << std::fixed << std::setprecision(2) << std::setw(8) << share << " %  " << std::setw(4)
              << t.whole << "/" << t.runs << "  " << std::setw(4) << t.ended << "/" << t.runs;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* spec = std::getenv(kChildVar)) playChild(spec);
    int runs = kDefaultRuns;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' && std::atoi(argv[i]) > 0) runs = std::atoi(argv[i]);
    }
    std::cout << "Crash harness: 4 threads log, the process ends after 0-" << kMostLinesBeforeTheEnd
              << " lines (half of the runs up to " << kLongestPauseMs << " ms later); " << runs
              << " runs per ending and logger.\n"
              << "Per logger: lines that had returned and were printed, runs whose output was whole and in "
                 "order, runs that ended as the ending does.\n\n"
              << std::left << std::setw(15) << "ending" << std::right << std::setw(30)
              << "this engine's console" << std::setw(34) << "spdlog async (stdout sink)"
              << "\n";
    Tally all[2];
    for (const NorvoTest::LogCrash::EndingName& e : NorvoTest::LogCrash::kEndings) {
        std::cout << std::left << std::setw(15) << e.name << std::right << "  ";
        const Tally ours = runMany("console", e.ending, runs);
        printTally(ours);
        std::cout << "    ";
        if (e.ending == Ending::failAssertion) {
            std::cout << "   (the engine's own reporter: not for spdlog)";
        } else {
            const Tally theirs = runMany("spdlog", e.ending, runs);
            printTally(theirs);
            all[1].returned += theirs.returned;
            all[1].shown += theirs.shown;
        }
        all[0].returned += ours.returned;
        all[0].shown += ours.shown;
        std::cout << "\n" << std::flush;
    }
    std::cout << "\nLines that had returned and were printed, all endings: console " << std::setprecision(2)
              << 100.0 * double(all[0].shown) / double(all[0].returned) << " %, spdlog "
              << 100.0 * double(all[1].shown) / double(all[1].returned) << " %\n";
    return 0;
}

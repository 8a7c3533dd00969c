// Tests of the assertion reporter: its exact report on standard output and the abnormal end after it.
// Depends on kestrelengine/malassert.h, the console (for the after-shutdown case), POSIX fork and pipes.
#include <gtest/gtest.h>

#ifdef NDEBUG
constexpr bool kBuildDefinesNdebug = true;
#else
constexpr bool kBuildDefinesNdebug = false;
#endif
#undef NDEBUG
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cstdlib>
#include <iostream>
#include <string>

#include "kestrelengine/console.h"
#include "kestrelengine/malassert.h"

namespace {

struct ChildResult {
    int status = 0;
    std::string out;
    std::string err;
};

// Drains both pipes until the child has closed them.
void readBoth(int outFd, int errFd, ChildResult& result) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t got = read(f.fd, buf, sizeof buf);
            if (got <= 0) {
                close(f.fd);
                f.fd = -1;
                --open;
            } else {
                (f.fd == outFd ? result.out : result.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
}

// Runs body in a forked child whose standard output and error go to pipes read here.
template <typename Body>
ChildResult runInChild(Body body) {
    std::cout.flush();
    std::cerr.flush();
    int outPipe[2], errPipe[2];
    EXPECT_EQ(0, pipe(outPipe));
    EXPECT_EQ(0, pipe(errPipe));
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        body();
        std::_Exit(0);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    ChildResult result;
    readBoth(outPipe[0], errPipe[0], result);
    waitpid(pid, &result.status, 0);
    return result;
}

bool endedByAbort(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
}

TEST(FailAssertion, PrintsExactReportThenAbortsThroughStandardAssertion) {
    ChildResult r = runInChild([] { Norvo::failAssertion("abc"); });
    EXPECT_EQ("Assertion \"abc\"failed.\n", r.out);
    EXPECT_TRUE(endedByAbort(r.status)) << "status " << r.status;
    // The run-time's own report names the constant expression.
    EXPECT_NE(std::string::npos, r.err.find("`0'")) << r.err;
}

TEST(FailAssertion, ReportIsNotLostWhenTheProcessEndsAtOnce) {
    // Text with spaces and punctuation goes through byte for byte.
    const char* text = "Getting main console after death! This is really bad!";
    ChildResult r = runInChild([text] {
        std::cout << "pending";  // unflushed output of the program still comes first
        Norvo::failAssertion(text);
    });
    EXPECT_EQ(std::string("pendingAssertion \"") + text + "\"failed.\n", r.out);
    EXPECT_TRUE(endedByAbort(r.status));
}

void reportAfterShutdown() {
    Norvo::failAssertion("late");
}

TEST(FailAssertion, WorksAfterTheConsoleIsGone) {
    ChildResult r = runInChild([] {
        // Registered before the console exists, so it runs after the console is destroyed at exit.
        std::atexit(reportAfterShutdown);
        Norvo::Console::out("info") << "logged" << std::endl;
        std::exit(0);
    });
    EXPECT_TRUE(endedByAbort(r.status)) << "status " << r.status << " err " << r.err;
    const std::string report = "Assertion \"late\"failed.\n";
    ASSERT_GE(r.out.size(), report.size()) << r.out;
    EXPECT_EQ(report, r.out.substr(r.out.size() - report.size()));
    EXPECT_NE(std::string::npos, r.out.find("logged\n"));
}

TEST(StandardAssert, IsActiveInThisBuild) {
    EXPECT_FALSE(kBuildDefinesNdebug) << "the build must not define NDEBUG";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(assert(1 + 1 == 3), "1 \\+ 1 == 3");
}

}  // namespace

// Tests of the assertion reporter: its exact report on standard output and the abnormal end after it.
// Depends on kestrelengine/malassert.h, the console (for the after-shutdown case) and test_support.h.
#include <gtest/gtest.h>

#ifdef NDEBUG
constexpr bool kBuildDefinesNdebug = true;
#else
constexpr bool kBuildDefinesNdebug = false;
#endif
#undef NDEBUG
#include <cassert>
#include <cstdlib>
#include <iostream>
#include <string>

#include "kestrelengine/console.h"
#include "kestrelengine/malassert.h"
#include "test_support.h"

namespace {

using NorvoTest::ChildResult;
using NorvoTest::endedByAbort;
using NorvoTest::runInChild;

TEST(FailAssertion, PrintsExactReportThenAbortsThroughStandardAssertion) {
    ChildResult r = runInChild([] { Norvo::failAssertion("abc"); });
    EXPECT_EQ("Assertion \"abc\"failed.\n", r.out);
    EXPECT_TRUE(endedByAbort(r)) << "status " << r.status;
    // The run-time's own report names the constant expression.
    EXPECT_NE(std::string::npos, r.err.find(NorvoTest::standardAssertionReport("0"))) << r.err;
}

TEST(FailAssertion, ReportIsNotLostWhenTheProcessEndsAtOnce) {
    // Text with spaces and punctuation goes through byte for byte.
    const char* text = "Getting main console after death! This is really bad!";
    ChildResult r = runInChild([text] {
        std::cout << "pending";  // unflushed output of the program still comes first
        Norvo::failAssertion(text);
    });
    EXPECT_EQ(std::string("pendingAssertion \"") + text + "\"failed.\n", r.out);
    EXPECT_TRUE(endedByAbort(r));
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
    EXPECT_TRUE(endedByAbort(r)) << "status " << r.status << " err " << r.err;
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

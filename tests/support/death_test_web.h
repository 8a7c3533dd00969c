// Death tests for the browser build's unit tests under node, where GoogleTest has none of its own:
// EXPECT_DEATH, ASSERT_DEATH, EXPECT_EXIT and ASSERT_EXIT run the statement in a child through
// runInChild (test_platform_web.cpp) and check how it ended and what it wrote on its error stream, as
// GoogleTest does. Included before every test file of that build (after GoogleTest itself).
// Depends on GoogleTest, GoogleMock and the test platform layer.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "test_platform.h"

namespace NorvoTest {

// True in a child that plays a test again up to one runInChild call: the death tests before that
// call have no child of their own to check.
bool replayingChild();

inline ::testing::Matcher<const std::string&> deathMatcher(const char* regex) {
    return ::testing::ContainsRegex(regex);
}
inline ::testing::Matcher<const std::string&> deathMatcher(const std::string& regex) {
    return ::testing::ContainsRegex(regex);
}
inline ::testing::Matcher<const std::string&> deathMatcher(::testing::Matcher<const std::string&> matcher) {
    return matcher;
}
template <typename M>
::testing::Matcher<const std::string&> deathMatcher(M matcher) {
    return ::testing::Matcher<const std::string&>(matcher);
}

// Died: ended by a signal, or exited with a status other than 0.
inline bool died(int status) {
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace NorvoTest

#if !GTEST_HAS_DEATH_TEST
namespace testing {

// GoogleTest's exit predicates, over the wait statuses the web test platform gives.
class ExitedWithCode {
public:
    explicit ExitedWithCode(int code) : code_(code) {}
    bool operator()(int status) const { return WIFEXITED(status) && WEXITSTATUS(status) == code_; }

private:
    int code_;
};

class KilledBySignal {
public:
    explicit KilledBySignal(int signal) : signal_(signal) {}
    bool operator()(int status) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal_; }

private:
    int signal_;
};

}  // namespace testing

#undef EXPECT_DEATH
#undef ASSERT_DEATH
#undef EXPECT_EXIT
#undef ASSERT_EXIT

#define NORVO_WEB_DEATH_TEST_(statement, predicate, matcher, fail)                                  \
    do {                                                                                            \
        const ::NorvoTest::ChildResult norvoChild_ = ::NorvoTest::runInChild([&]() { statement; }); \
        if (::NorvoTest::replayingChild()) break;                                                   \
        if (!(predicate)(norvoChild_.status))                                                       \
            fail() << "Death test: " #statement "\n    Result: the child ended with status "        \
                   << norvoChild_.status << "\n    Error output:\n"                                 \
                   << norvoChild_.err;                                                              \
        else if (!::NorvoTest::deathMatcher(matcher).Matches(norvoChild_.err))                      \
            fail() << "Death test: " #statement "\n    Result: error output does not match\n"       \
                   << "    Error output:\n"                                                         \
                   << norvoChild_.err;                                                              \
    } while (false)

#define EXPECT_EXIT(statement, predicate, matcher) \
    NORVO_WEB_DEATH_TEST_(statement, predicate, matcher, ADD_FAILURE)
#define ASSERT_EXIT(statement, predicate, matcher) NORVO_WEB_DEATH_TEST_(statement, predicate, matcher, FAIL)
#define EXPECT_DEATH(statement, matcher) EXPECT_EXIT(statement, ::NorvoTest::died, matcher)
#define ASSERT_DEATH(statement, matcher) ASSERT_EXIT(statement, ::NorvoTest::died, matcher)
#endif

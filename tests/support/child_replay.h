// runInChild where a process cannot fork (Windows, node): the child is this test program started again
// with only the current test, which plays that test up to the same runInChild call and runs the body
// there. Included by test_platform_win32.cpp and test_platform_web.cpp.
// Depends on GoogleTest and the test platform layer (runProgram, thisExecutable, fromTextMode).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include "test_platform.h"

namespace NorvoTest {
namespace ChildReplay {

// Set in such a child: which call of which test it is to play.
constexpr const char* kCallVar = "NORVO_TEST_CHILD_CALL";
// Written by such a child just before the body runs; what comes before it is the test framework's.
constexpr const char* kMarker = "\n--- child output begins ---\n";

// The current test's full name and how many runInChild calls it has made before this one.
inline std::string nextCallKey() {
    static std::string lastTest;
    static int calls = 0;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "";
    if (test != lastTest) {
        lastTest = test;
        calls = 0;
    }
    return test + "#" + std::to_string(calls++);
}

// True in a child started for one runInChild call.
inline bool replaying() {
    return std::getenv(kCallVar) != nullptr;
}

// runInChild itself: in the child started for this call, runs body and ends the process with status 0;
// in a child started for a later call, gives an empty result; otherwise starts that child and gives its
// status and what it wrote once the body began.
inline ChildResult run(const std::function<void()>& body) {
    const std::string key = nextCallKey();
    if (const char* playing = std::getenv(kCallVar)) {
        if (key != playing) return ChildResult();
        std::cout.flush();
        std::fputs(kMarker, stdout);
        std::fflush(stdout);
        std::fputs(kMarker, stderr);
        std::fflush(stderr);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }
    const std::string test = key.substr(0, key.rfind('#'));
    ChildResult result = runProgram({thisExecutable(), "--gtest_filter=" + test}, {{kCallVar, key}});
    for (std::string* stream : {&result.out, &result.err}) {
        *stream = fromTextMode(*stream);
        const size_t marker = stream->find(kMarker);
        if (marker == std::string::npos) {
            ADD_FAILURE() << "the child run of " << test << " did not reach call " << key << ":\n" << *stream;
            continue;
        }
        stream->erase(0, marker + std::strlen(kMarker));
    }
    return result;
}

}  // namespace ChildReplay
}  // namespace NorvoTest

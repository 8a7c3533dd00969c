// Tests of the console: lines and their decoration, channels, capture, and whole processes' output.
// Depends on kestrelengine/console.h and thread.h, and the test platform layer (children rerun this
// binary).
#include "kestrelengine/console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrelengine/thread.h"
#include "test_platform.h"

namespace {

using Norvo::Console::out;

// Set in the environment of a child run: the name of the scenario it plays before exiting.
constexpr const char* kChildVar = "NORVO_CONSOLE_TEST_CHILD";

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
};

int playChildScenario() {
    const char* name = std::getenv(kChildVar);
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

// Starts this test binary again in a fresh process that plays `scenario`, and collects its output
// (written through the run-time's text-mode standard output).
ChildResult runScenario(const std::string& scenario) {
    const std::string exe = NorvoTest::thisExecutable();
    if (exe.empty()) {
        ADD_FAILURE() << "cannot find this executable";
        return ChildResult();
    }
    ChildResult result = NorvoTest::runProgram({exe}, {{kChildVar, scenario}});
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

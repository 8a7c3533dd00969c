// Console: the channel stream buffer, the hub with its writer thread and its life to the end of the
// process, and the channel functions.
// Depends on threads and locks (kestrelengine/thread.h), the line queue (pendinglines.h), the console's
// platform layer, the assertion reporter and std::cout.
#include "kestrelengine/console.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <new>
#include <thread>
#include <utility>

#include "console/console_platform.h"
#include "console/pendinglines.h"
#include "kestrelengine/malassert.h"

namespace Norvo {
namespace Console {

namespace {

// The writer thread's cycle.
constexpr auto kWriterPeriod = std::chrono::milliseconds(10);

// Set once the process has begun to end (the writer has stopped): from then on lines are printed
// as they end, and the settings and capture do nothing.
std::atomic<bool> consoleDestroyed(false);

// Storage above this size is given back once its line is done.
constexpr size_t kKeepLineBytes = 4096;

// Writes the line and a newline on std::cout and flushes.
void printLine(const std::string& line) {
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.put('\n');
    std::cout.flush();
}

// The writer's print: whole lines, each with its newline, in one write and flush.
void printRun(const char* text, size_t size) {
    std::cout.write(text, static_cast<std::streamsize>(size));
    std::cout.flush();
}

// The main console, never destroyed: threads may log while the process ends, through streams they
// hold. Its end at exit is registered once it is built, so it comes before the at-exit work of
// whatever was registered earlier, as a static object's destruction would.
ConsoleHub& mainConsole() {
    static ConsoleHub* const hub = detail::buildMainConsole();
    return *hub;
}

bool endsLine(char c) {
    return c == '\n' || c == '\r';
}

// First line feed or carriage return in [p, end), or end.
const char* findLineEnd(const char* p, const char* end) {
    for (; p != end; ++p) {
        if (endsLine(*p)) return p;
    }
    return end;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ConsoleBuf

ConsoleBuf::ConsoleBuf() : capture(false), showOutput(true), synchronous(false) {}

ConsoleBuf::~ConsoleBuf() {
    for (const auto& entry : partialLines) {
        if (entry.second.empty()) continue;  // storage kept from a line that has ended
        std::cout.write(entry.second.data(), static_cast<std::streamsize>(entry.second.size()));
        std::cout << std::endl;
    }
    partialLines.clear();
}

void ConsoleBuf::setColorCode(const std::string& newColorCode) {
    MutexLock lock(settingsMutex);
    colorCode = newColorCode;
}

void ConsoleBuf::setPrefix(const std::string& newPrefix) {
    MutexLock lock(settingsMutex);
    prefix = newPrefix;
}

void ConsoleBuf::setCapture(bool newCapture) {
    MutexLock lock(settingsMutex);
    capture = newCapture;
}

void ConsoleBuf::setShowOutput(bool newShowOutput) {
    MutexLock lock(settingsMutex);
    showOutput = newShowOutput;
}

void ConsoleBuf::setSynchronous(bool newSynchronous) {
    MutexLock lock(settingsMutex);
    synchronous = newSynchronous;
}

void ConsoleBuf::printPartialLineOf(uintptr_t thread) {
    MutexLock lock(lineMutex);
    auto it = partialLines.find(thread);
    if (it == partialLines.end() || it->second.empty()) return;
    mainConsole().printNow(it->second);
    it->second.clear();
}

void ConsoleBuf::finishLine(std::string& text) {
    std::string lineColor;
    std::string linePrefix;
    bool lineShow;
    bool lineSynchronous;
    bool lineCapture;
    {
        // One copy per line, so a setting changed meanwhile applies from the next line on.
        MutexLock lock(settingsMutex);
        lineColor = colorCode;
        linePrefix = prefix;
        lineShow = showOutput;
        lineSynchronous = synchronous;
        lineCapture = capture;
    }
    ConsoleHub& hub = mainConsole();
    // A hidden line is dropped: neither printed nor captured.
    if (lineShow && consoleDestroyed.load()) {
        hub.printNow(text);  // the process is ending: at once, as written
    } else if (lineShow) {
        const std::string* line = &text;
        if (!lineColor.empty() || !linePrefix.empty()) {
            decorated.clear();
            decorated += linePrefix;  // outside the colour
            if (!lineColor.empty()) {
                decorated += "\x1b[";
                decorated += lineColor;
                decorated += 'm';
            }
            decorated += text;
            if (!lineColor.empty()) decorated += "\x1b[0m";
            line = &decorated;
        }
        // Without threads there is no writer: every line takes the synchronous path.
        if (lineSynchronous || !threadsAvailable()) {
            {
                MutexLock lock(hub.getOutputMutex());
                printLine(*line);
            }
            hub.queueLine(*line, false, lineCapture);
        } else {
            hub.queueLine(*line, true, lineCapture);
        }
        if (decorated.capacity() > kKeepLineBytes) std::string().swap(decorated);
    }
    text.clear();
    if (text.capacity() > kKeepLineBytes) std::string().swap(text);
}

ConsoleBuf::int_type ConsoleBuf::overflow(int_type c) {
    // Called with end-of-file there is no character to take; report success all the same.
    if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
    const char ch = traits_type::to_char_type(c);

    MutexLock lock(lineMutex);
    std::string& text = partialLines[currentThreadId()];
    if (endsLine(ch)) {
        finishLine(text);
    } else {
        text.push_back(ch);
    }
    return 0;
}

std::streamsize ConsoleBuf::xsputn(const char_type* s, std::streamsize n) {
    if (n <= 0) return 0;
    const char* p = s;
    const char* const end = s + n;

    MutexLock lock(lineMutex);
    std::string& text = partialLines[currentThreadId()];
    for (;;) {
        const char* stop = findLineEnd(p, end);
        text.append(p, static_cast<size_t>(stop - p));
        if (stop == end) break;
        finishLine(text);
        p = stop + 1;
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
// ConsoleHub

ConsoleHub::ConsoleHub() : stopping(false), pendingLines(new detail::PendingLines()), writerStarted(false) {
    // Where no thread can start, lines are printed as they end instead, and the writer stays an
    // unstarted Thread. Without memory for the queue, the same.
    if (threadsAvailable() && pendingLines->open()) {
        writerThread = Thread(&ConsoleHub::writerLoop, this);
        writerStarted = true;
    }
}

ConsoleHub::~ConsoleHub() {
    stopWriter();
    // Buffers print their unfinished lines as they go, in channel name order.
    for (auto& entry : channelBuffers) entry.second.reset();
    for (auto& entry : channelStreams) entry.second.reset();
}

void ConsoleHub::stopWriter() {
    if (!writerStarted) return;
    // A crash handler of the program's own may end it through exit after the console's drain, which
    // left the writer stopped.
    pendingLines->resumeAfterCrash();
    stopping.store(true);
    writerThread.join();  // the writer prints what is still pending before it ends
    writerStarted = false;
}

void ConsoleHub::writerLoop(void* userData) {
    ConsoleHub& hub = *static_cast<ConsoleHub*>(userData);
    Platform::keepCrashSignalsOffThisThread();
    hub.pendingLines->attachWriter();
    for (;;) {
        // Read before the pause: a stop asked during it still gets one more ordinary cycle.
        const bool closing = hub.stopping.load();
        if (!closing) std::this_thread::sleep_for(kWriterPeriod);
        hub.pendingLines->writeOut(hub.queueMutex, hub.outputMutex, printRun, closing);
        if (closing) return;
    }
}

void ConsoleHub::printNow(const std::string& text) {
    std::string line = text;
    line += '\n';
    MutexLock lock(outputMutex);
    // Not through std::cout: while the process ends, the C library takes its streams apart.
    Platform::writeStandardOutput(line.data(), line.size(), Platform::kWaitForever);
}

void ConsoleHub::endMainConsole() {
    ConsoleHub& hub = mainConsole();
    hub.stopWriter();
    consoleDestroyed.store(true);
    // The exiting thread will not go on with its unfinished lines. Another thread may be in the middle
    // of one: it is printed whole when that thread ends it.
    std::vector<ConsoleBuf*> buffers;
    {
        MutexLock lock(hub.channelMutex);
        for (auto& entry : hub.channelBuffers) buffers.push_back(entry.second.get());
    }
    const uintptr_t self = currentThreadId();
    for (ConsoleBuf* buffer : buffers) buffer->printPartialLineOf(self);
}

void ConsoleHub::restartMainConsoleInChild() {
    ConsoleHub& hub = mainConsole();
    // Only the forking thread exists here: the locks may be held by threads that do not, and the
    // writer is the parent's. Fresh locks; the old ones are left as they are.
    new (&hub.queueMutex) Mutex();
    new (&hub.outputMutex) Mutex();
    new (&hub.channelMutex) Mutex();
    hub.writerThread = Thread();
    hub.writerStarted = false;
    hub.pendingLines->forgetAfterFork();
}

namespace detail {

ConsoleHub* buildMainConsole() {
    ConsoleHub* hub = new ConsoleHub();
    detail::setMainQueue(hub->pendingLines.get());
    if (hub->writerStarted) {
        Platform::installCrashHandlers(detail::drainMainQueueForCrash, detail::resumeMainQueueAfterCrash);
        Platform::callInForkChild(&ConsoleHub::restartMainConsoleInChild);
    }
    std::atexit(&ConsoleHub::endMainConsole);
    return hub;
}

}  // namespace detail

std::ostream& ConsoleHub::getStream(const std::string& name) {
    MutexLock lock(channelMutex);
    auto it = channelStreams.find(name);
    if (it != channelStreams.end()) return *it->second;
    std::unique_ptr<ConsoleBuf>& buffer = channelBuffers[name];
    buffer.reset(new ConsoleBuf());
    std::unique_ptr<std::ostream>& stream = channelStreams[name];
    stream.reset(new std::ostream(buffer.get()));
    return *stream;
}

ConsoleBuf& ConsoleHub::getBuffer(const std::string& name) {
    getStream(name);
    MutexLock lock(channelMutex);
    return *channelBuffers[name];
}

void ConsoleHub::queueLine(const std::string& line, bool toPending, bool toCapture) {
    MutexLock lock(queueMutex);
    if (toCapture) capturedLines.push_back(line);
    // Closed once the writer has stopped: printed here, after everything it printed.
    if (toPending &&
        pendingLines->append(line.data(), line.size()) == detail::PendingLines::Appended::closed) {
        printNow(line);
    }
}

void ConsoleHub::takeCapturedLines(std::vector<std::string>& lines) {
    MutexLock lock(queueMutex);
    for (std::string& line : capturedLines) lines.push_back(std::move(line));
    capturedLines.clear();
}

ConsoleHub& getMainConsole() {
    ConsoleHub& hub = mainConsole();
    if (consoleDestroyed.load()) failAssertion("Getting main console after death! This is really bad!");
    return hub;
}

// ---------------------------------------------------------------------------------------------
// Channel functions

// Once the process has begun to end, still the channel's stream, never std::cout itself: its buffer
// keeps each thread's line apart and prints it whole.
std::ostream& out(const std::string& channel) {
    return mainConsole().getStream(channel);
}

std::ostream& out(int channel) {
    return mainConsole().getStream(std::to_string(channel));
}

void setColor(const std::string& channel, const std::string& colorCode) {
    if (consoleDestroyed.load()) return;
    mainConsole().getBuffer(channel).setColorCode(colorCode);
}

void setPrefix(const std::string& channel, const std::string& prefix) {
    if (consoleDestroyed.load()) return;
    mainConsole().getBuffer(channel).setPrefix(prefix);
}

void setCapture(const std::string& channel, bool capture) {
    if (consoleDestroyed.load()) return;
    mainConsole().getBuffer(channel).setCapture(capture);
}

void setShowOutput(const std::string& channel, bool showOutput) {
    if (consoleDestroyed.load()) return;
    mainConsole().getBuffer(channel).setShowOutput(showOutput);
}

void setSynchronous(const std::string& channel, bool synchronous) {
    if (consoleDestroyed.load()) return;
    mainConsole().getBuffer(channel).setSynchronous(synchronous);
}

void takeCapturedLines(std::vector<std::string>& lines) {
    if (consoleDestroyed.load()) return;
    mainConsole().takeCapturedLines(lines);
}

}  // namespace Console
}  // namespace Norvo

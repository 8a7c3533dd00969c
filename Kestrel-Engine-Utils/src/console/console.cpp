// Console: the channel stream buffer, the hub with its queue and writer thread, and the channel functions.
// Depends on threads and locks (kestrelengine/thread.h), the assertion reporter and std::cout.
#include "kestrelengine/console.h"

#include <chrono>
#include <iostream>
#include <thread>
#include <utility>

#include "kestrelengine/malassert.h"

namespace Norvo {
namespace Console {

namespace {

// The writer thread's cycle.
constexpr auto kWriterPeriod = std::chrono::milliseconds(10);

// Set once the hub has been taken down; from then on logging goes straight to std::cout.
std::atomic<bool> consoleDestroyed(false);

// Storage above this size is given back once its line or batch is done.
constexpr size_t kKeepLineBytes = 4096;
constexpr size_t kKeepBatchBytes = 1 << 20;

// Largest run of whole lines the writer hands to std::cout in one write and flush. Within the
// default stream buffer, so each such run, like each single line, reaches the output in one piece.
constexpr size_t kWriterChunkBytes = 4096;

// Writes the line and a newline on std::cout and flushes.
void printLine(const std::string& line) {
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.put('\n');
    std::cout.flush();
}

// Prints text made of whole lines, each with its newline: the same bytes as printing them one by
// one, but consecutive lines share a write and a flush, up to kWriterChunkBytes together.
void printText(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t cut = text.size();
        if (text.size() - pos > kWriterChunkBytes) {
            size_t newline = text.rfind('\n', pos + kWriterChunkBytes - 1);
            if (newline == std::string::npos || newline < pos)
                newline = text.find('\n', pos + kWriterChunkBytes);
            if (newline != std::string::npos) cut = newline + 1;
        }
        std::cout.write(text.data() + pos, static_cast<std::streamsize>(cut - pos));
        std::cout.flush();
        pos = cut;
    }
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
    // A hidden line is dropped: neither printed nor captured.
    if (lineShow) {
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
        ConsoleHub& hub = getMainConsole();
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

ConsoleHub::ConsoleHub() : stopping(false) {
    // The writer's first act is getMainConsole(), which waits until this constructor has returned;
    // so nothing here may wait for the writer. Where no thread can start, lines are printed as they
    // end instead, and the writer stays an unstarted Thread, whose join does nothing.
    if (threadsAvailable()) writerThread = Thread(&ConsoleHub::writerLoop, nullptr);
}

ConsoleHub::~ConsoleHub() {
    stopping.store(true);
    writerThread.join();  // the writer prints what is still pending before it ends
    consoleDestroyed.store(true);
    // Buffers print their unfinished lines as they go, in channel name order.
    for (auto& entry : channelBuffers) entry.second.reset();
    for (auto& entry : channelStreams) entry.second.reset();
}

void ConsoleHub::writerLoop(void*) {
    ConsoleHub& hub = getMainConsole();
    std::string batch;
    for (;;) {
        if (hub.stopping.load()) {
            MutexLock queueLock(hub.queueMutex);
            MutexLock outputLock(hub.outputMutex);
            printText(hub.pendingText);
            hub.pendingText.clear();
            return;
        }
        std::this_thread::sleep_for(kWriterPeriod);
        {
            MutexLock queueLock(hub.queueMutex);
            batch.swap(hub.pendingText);  // the queue goes on in the storage of the last batch
        }
        {
            MutexLock outputLock(hub.outputMutex);
            printText(batch);
        }
        batch.clear();
        if (batch.capacity() > kKeepBatchBytes) std::string().swap(batch);
    }
}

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
    if (toPending) {
        pendingText += line;
        pendingText += '\n';
    }
    if (toCapture) capturedLines.push_back(line);
}

void ConsoleHub::takeCapturedLines(std::vector<std::string>& lines) {
    MutexLock lock(queueMutex);
    for (std::string& line : capturedLines) lines.push_back(std::move(line));
    capturedLines.clear();
}

ConsoleHub& getMainConsole() {
    // Built on first use; its destructor is registered for process exit once construction ends.
    static ConsoleHub hub;
    if (consoleDestroyed.load()) failAssertion("Getting main console after death! This is really bad!");
    return hub;
}

// ---------------------------------------------------------------------------------------------
// Channel functions

std::ostream& out(const std::string& channel) {
    if (consoleDestroyed.load()) return std::cout;
    return getMainConsole().getStream(channel);
}

std::ostream& out(int channel) {
    if (consoleDestroyed.load()) return std::cout;
    return getMainConsole().getStream(std::to_string(channel));
}

void setColor(const std::string& channel, const std::string& colorCode) {
    if (consoleDestroyed.load()) return;
    getMainConsole().getBuffer(channel).setColorCode(colorCode);
}

void setPrefix(const std::string& channel, const std::string& prefix) {
    if (consoleDestroyed.load()) return;
    getMainConsole().getBuffer(channel).setPrefix(prefix);
}

void setCapture(const std::string& channel, bool capture) {
    if (consoleDestroyed.load()) return;
    getMainConsole().getBuffer(channel).setCapture(capture);
}

void setShowOutput(const std::string& channel, bool showOutput) {
    if (consoleDestroyed.load()) return;
    getMainConsole().getBuffer(channel).setShowOutput(showOutput);
}

void setSynchronous(const std::string& channel, bool synchronous) {
    if (consoleDestroyed.load()) return;
    getMainConsole().getBuffer(channel).setSynchronous(synchronous);
}

void takeCapturedLines(std::vector<std::string>& lines) {
    if (consoleDestroyed.load()) return;
    getMainConsole().takeCapturedLines(lines);
}

}  // namespace Console
}  // namespace Norvo

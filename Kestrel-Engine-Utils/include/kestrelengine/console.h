// Console: named log channels whose finished lines a writer thread prints on standard output.
// Depends on threads and locks, and the assertion reporter.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "kestrelengine/thread.h"

namespace Norvo {
namespace Console {

// The channel's stream, created with default settings on first use. Log with
// out("info") << "message" << std::endl; the channel name itself is not printed.
// Once the console has been taken down at process exit, both return std::cout.
std::ostream& out(const std::string& channel);
std::ostream& out(int channel);  // the decimal form of the number is the channel name

// Each creates the channel if needed; the new value applies from the next line that ends.
void setColor(const std::string& channel, const std::string& colorCode);  // ANSI SGR code, "" for none
void setPrefix(const std::string& channel, const std::string& prefix);    // put outside the colour
void setCapture(const std::string& channel, bool capture);
void setShowOutput(const std::string& channel, bool showOutput);    // false drops lines, captured or not
void setSynchronous(const std::string& channel, bool synchronous);  // print on the logging thread

// Appends every captured line, oldest first, to `lines` and forgets them.
void takeCapturedLines(std::vector<std::string>& lines);

// The stream buffer behind one channel. It keeps one unfinished line per writing thread, so
// characters from two threads never meet in a line; a line feed or carriage return ends the
// calling thread's line, which is then decorated and handed to the console hub.
class ConsoleBuf : public std::streambuf {
public:
    ConsoleBuf();
    // Prints every unfinished line as it is, with a newline, ignoring the settings.
    ~ConsoleBuf() override;

    void setColorCode(const std::string& newColorCode);
    void setPrefix(const std::string& newPrefix);
    void setCapture(bool newCapture);
    void setShowOutput(bool newShowOutput);
    void setSynchronous(bool newSynchronous);

protected:
    int_type overflow(int_type c) override;
    // Takes a whole run of characters under one lock; the lines it produces are exactly those
    // that the same characters would give one by one through overflow.
    std::streamsize xsputn(const char_type* s, std::streamsize n) override;

private:
    // Decorates and hands over the calling thread's line `text`, then empties it (lineMutex held).
    void finishLine(std::string& text);

    std::string colorCode;
    std::string prefix;
    bool capture;
    bool showOutput;
    bool synchronous;
    Mutex settingsMutex;  // guards the five settings above
    Mutex lineMutex;      // guards partialLines; held for the whole of every write
    // By currentThreadId(). An empty text means the thread has no unfinished line; the entry is
    // kept so that its storage serves the thread's next line.
    std::map<uintptr_t, std::string> partialLines;
    std::string decorated;  // the line with prefix and colour while it is handed over (lineMutex)
};

// The one console of the process: the channels, the queue of finished lines and the writer thread
// that prints them every 10 ms. Lock order: a buffer's lineMutex before outputMutex or queueMutex;
// queueMutex before outputMutex; channelMutex alone.
class ConsoleHub {
public:
    ConsoleHub();
    // Stops the writer, which prints what is still pending, then takes the channels down.
    ~ConsoleHub();
    ConsoleHub(const ConsoleHub&) = delete;
    ConsoleHub& operator=(const ConsoleHub&) = delete;

    std::ostream& getStream(const std::string& name);
    ConsoleBuf& getBuffer(const std::string& name);
    void queueLine(const std::string& line, bool toPending, bool toCapture);
    void takeCapturedLines(std::vector<std::string>& lines);
    // Held while whole lines are printed, so lines never interleave on standard output.
    Mutex& getOutputMutex() { return outputMutex; }

private:
    static void writerLoop(void* userData);

    Mutex queueMutex;  // guards pendingText and capturedLines
    Mutex outputMutex;
    std::atomic<bool> stopping;
    // Finished lines waiting for the writer, in the order they were finished, each followed by a
    // newline: queueing a line appends to storage that is reused from cycle to cycle.
    std::string pendingText;
    std::vector<std::string> capturedLines;
    std::map<std::string, std::unique_ptr<std::ostream>> channelStreams;
    std::map<std::string, std::unique_ptr<ConsoleBuf>> channelBuffers;
    Mutex channelMutex;  // guards channelStreams and channelBuffers
    Thread writerThread;
};

// The hub, built on first use (concurrent first callers wait) and destroyed at process exit.
// Calling it after that is an assertion failure that ends the process.
ConsoleHub& getMainConsole();

}  // namespace Console
}  // namespace Norvo

/// @file
/// Console: named log channels whose finished lines a writer thread prints on standard output (where
/// the platform has no threads, as in the browser, each line is printed as it ends).
/// Depends on threads and locks, and the assertion reporter.
///
/// What survives what:
/// - A crash. Every line whose `std::endl` has returned is printed, in order, before the process ends
///   through a failed assertion (the engine's failAssertion or the standard one), abort(),
///   std::terminate or a fault such as a null dereference: the console prints what is still queued
///   from the crashing thread, then the crash takes its course with its own report and exit status.
///   Handlers the program had installed before the console started are still called after that; one
///   it installs later takes the place of the console's. An output that takes nothing for two
///   seconds is given up, so that the crash still ends the process.
/// - The end of the process. When `main` returns or `exit` is called, the writer prints what is
///   queued and stops; from then on every line is printed as it ends, whole, without prefix or
///   colour, by the thread that logs it (threads may go on logging while the process ends). The
///   exiting thread's unfinished lines are printed then, with a newline; another thread's unfinished
///   line is printed when that thread ends it.
/// - An output nobody reads. At most 16 MiB of lines wait for the writer (8 MiB while it is busy
///   printing the rest). A line that does not fit is dropped, never waited for: logging never waits
///   for the output device. Where lines were dropped, the line "N lines dropped" (N in decimal) takes
///   their place, printed before the next line that fits, or at the end. A single line of 8 MiB or
///   more is always dropped.
/// - A fork. The child of a fork prints each line as it ends; lines queued in the parent are the
///   parent's to print.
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

/// The channel's stream, created with default settings on first use. Log with
/// `out("info") << "message" << std::endl`; the channel name itself is not printed. Any thread may
/// log; the stream stays valid to the end of the process, also while it ends (see above).
///
/// See the example console_channels.cpp.
std::ostream& out(const std::string& channel);
std::ostream& out(int channel);  ///< the decimal form of the number is the channel name

/// @name Channel settings
/// Each creates the channel if needed; the new value applies from the next line that ends. Any
/// thread may call them; once the process has begun to end they do nothing.
///@{
void setColor(const std::string& channel, const std::string& colorCode);  ///< ANSI SGR code, "" for none
void setPrefix(const std::string& channel, const std::string& prefix);    ///< put outside the colour
void setCapture(const std::string& channel, bool capture);          ///< also keep lines for takeCapturedLines
void setShowOutput(const std::string& channel, bool showOutput);    ///< false drops lines, captured or not
void setSynchronous(const std::string& channel, bool synchronous);  ///< print on the logging thread
///@}

/// Appends every captured line, oldest first, to `lines` (keeping what it held) and forgets them.
/// Dropped lines (see above) are captured all the same.
void takeCapturedLines(std::vector<std::string>& lines);

/// The stream buffer behind one channel. It keeps one unfinished line per writing thread, so
/// characters from two threads never meet in a line; a line feed or carriage return ends the
/// calling thread's line, which is then decorated and handed to the console hub. Made and owned by
/// the hub; programs reach it only through out() and the channel settings.
class ConsoleBuf : public std::streambuf {
public:
    /// No colour, no prefix, no capture, output shown, not synchronous.
    ConsoleBuf();
    /// Prints every unfinished line as it is, with a newline, ignoring the settings.
    ~ConsoleBuf() override;

    /// @name Settings
    /// Each takes effect from the next line that ends; any thread may call them.
    ///@{
    void setColorCode(const std::string& newColorCode);  ///< ANSI SGR code, "" for none
    void setPrefix(const std::string& newPrefix);        ///< put outside the colour
    void setCapture(bool newCapture);                    ///< also hand lines to the captured list
    void setShowOutput(bool newShowOutput);              ///< false drops lines, captured or not
    void setSynchronous(bool newSynchronous);            ///< print on the logging thread
    ///@}

protected:
    /// Adds one character to the calling thread's line, or ends the line on a line feed or carriage
    /// return. Always returns 0.
    int_type overflow(int_type c) override;
    /// Takes a whole run of characters under one lock; the lines it produces are exactly those
    /// that the same characters would give one by one through overflow. Returns n.
    std::streamsize xsputn(const char_type* s, std::streamsize n) override;

private:
    friend class ConsoleHub;

    // Decorates and hands over the calling thread's line `text`, then empties it (lineMutex held).
    void finishLine(std::string& text);
    // Prints the thread's unfinished line as it is, with a newline, and forgets it.
    void printPartialLineOf(uintptr_t thread);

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

class ConsoleHub;
namespace detail {
class PendingLines;
/// Internal: builds the main console once (see getMainConsole).
ConsoleHub* buildMainConsole();
}  // namespace detail

/// The one console of the process: the channels, the queue of finished lines and the writer thread
/// that prints them every 10 ms. Lock order: a buffer's lineMutex before outputMutex or queueMutex;
/// queueMutex before outputMutex; channelMutex alone. Every operation may be called from any thread.
/// The main console (getMainConsole) is never destroyed, so that threads can log to the end.
class ConsoleHub {
public:
    /// Starts the writer thread (where threads are available).
    ConsoleHub();
    /// Stops the writer, which prints what is still pending, then takes the channels down.
    ~ConsoleHub();
    ConsoleHub(const ConsoleHub&) = delete;
    ConsoleHub& operator=(const ConsoleHub&) = delete;

    /// The channel's stream, made with default settings the first time the name is used; owned by
    /// the hub.
    std::ostream& getStream(const std::string& name);
    /// The channel's buffer (the channel is made if needed); owned by the hub.
    ConsoleBuf& getBuffer(const std::string& name);
    /// Queues a finished line for the writer (toPending) and/or the captured list (toCapture). Once the
    /// writer has stopped, a line for the writer is printed at once instead.
    void queueLine(const std::string& line, bool toPending, bool toCapture);
    /// Appends every captured line, oldest first, to `lines` and forgets them.
    void takeCapturedLines(std::vector<std::string>& lines);
    /// Held while whole lines are printed, so lines never interleave on standard output.
    Mutex& getOutputMutex() { return outputMutex; }

private:
    static void writerLoop(void* userData);
    // At process exit: the writer prints what is queued and stops; lines are printed at once from
    // then on.
    static void endMainConsole();
    // In the child of a fork: no writer, fresh hub locks, nothing queued.
    static void restartMainConsoleInChild();
    void stopWriter();
    // Writes text and a newline straight to standard output, under outputMutex.
    void printNow(const std::string& text);
    friend class ConsoleBuf;
    friend ConsoleHub* detail::buildMainConsole();

    Mutex queueMutex;  // guards pendingLines and capturedLines
    Mutex outputMutex;
    std::atomic<bool> stopping;
    // Finished lines waiting for the writer, in the order they were finished.
    std::unique_ptr<detail::PendingLines> pendingLines;
    std::vector<std::string> capturedLines;
    std::map<std::string, std::unique_ptr<std::ostream>> channelStreams;
    std::map<std::string, std::unique_ptr<ConsoleBuf>> channelBuffers;
    Mutex channelMutex;  // guards channelStreams and channelBuffers
    Thread writerThread;
    bool writerStarted;
};

/// The hub, built on first use (concurrent first callers wait) and ended at process exit (see above).
/// Calling it after that is an assertion failure that ends the process.
ConsoleHub& getMainConsole();

}  // namespace Console
}  // namespace Norvo

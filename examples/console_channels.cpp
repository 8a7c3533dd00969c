// console_channels: the engine's console: named channels with a colour and a prefix, a synchronous
// channel, capture, a silenced channel and lines from two threads. Depends on Norvo::Utils.
//
// Finished lines are printed by the console's writer thread within about 10 ms, in the order they
// were finished; the ones still waiting when main returns are printed on the way out.
#include <kestrelengine/console.h>
#include <kestrelengine/thread.h>

#include <ostream>
#include <string>
#include <vector>

namespace con = Norvo::Console;

namespace {

// Each worker writes its lines to the shared channel "worker" piece by piece; the console keeps one
// unfinished line per thread, so pieces of two threads never meet in one line.
void work(void* name) {
    for (int step = 1; step <= 3; ++step)
        con::out("worker") << static_cast<const char*>(name) << " finished step " << step << std::endl;
}

}  // namespace

int main() {
    // A synchronous channel prints on the logging thread at once, so its line can overtake lines
    // still waiting for the writer; this one comes first, when none are waiting.
    con::setSynchronous("startup", true);
    con::setPrefix("startup", "startup: ");
    con::out("startup") << "printed at once" << std::endl;

    // A channel is made on first use; with default settings a line is printed exactly as written.
    con::out("info") << "Plain line on the channel info" << std::endl;

    // Colours are ANSI SGR codes ("33" yellow, "31" red); the prefix stands outside the colour.
    con::setColor("warning", "33");
    con::setPrefix("warning", "warning: ");
    con::out("warning") << "texture is not a power of two" << std::endl;
    con::setColor("error", "31");
    con::setPrefix("error", "error: ");
    con::out("error") << "font file not found" << std::endl;

    // Captured lines are printed as usual and also kept until takeCapturedLines hands them over.
    con::setCapture("score", true);
    con::out("score") << "player 1: 1200" << std::endl;
    con::out("score") << "player 2: 950" << std::endl;

    // A channel with showOutput off drops its lines: neither printed nor captured.
    con::setShowOutput("debug", false);
    con::out("debug") << "never seen" << std::endl;

    std::vector<std::string> captured;
    con::takeCapturedLines(captured);
    con::out("info") << "captured " << captured.size() << " lines:" << std::endl;
    for (const std::string& line : captured) con::out("info") << "  " << line << std::endl;

    // Two threads logging at the same time; the owner of a Thread joins it.
    char first[] = "worker A";
    char second[] = "worker B";
    Norvo::Thread a(work, first);
    Norvo::Thread b(work, second);
    a.join();
    b.join();

    con::out("info") << "both workers joined" << std::endl;
    return 0;
}

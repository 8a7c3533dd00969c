// Console: named log channels whose finished lines a writer thread prints on standard output.
// Depends on threads and locks, and the assertion reporter.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace Norvo {
namespace Console {

// The channel's stream, created with default settings on first use. Log with
// out("info") << "message" << std::endl; the channel name itself is not printed.
std::ostream& out(const std::string& channel);
std::ostream& out(int channel);

void setColor(const std::string& channel, const std::string& colorCode);
void setPrefix(const std::string& channel, const std::string& prefix);
void setCapture(const std::string& channel, bool capture);
void setShowOutput(const std::string& channel, bool showOutput);
void setSynchronous(const std::string& channel, bool synchronous);

// Appends every captured line, oldest first, to `lines` and forgets them.
void takeCapturedLines(std::vector<std::string>& lines);

}  // namespace Console
}  // namespace Norvo

// Console: placeholder until the threaded console lands (prints straight to std::cout).
#include "kestrelengine/console.h"

#include <iostream>
#include <sstream>

namespace Norvo {
namespace Console {

std::ostream& out(const std::string&) { return std::cout; }
std::ostream& out(int) { return std::cout; }
void setColor(const std::string&, const std::string&) {}
void setPrefix(const std::string&, const std::string&) {}
void setCapture(const std::string&, bool) {}
void setShowOutput(const std::string&, bool) {}
void setSynchronous(const std::string&, bool) {}
void takeCapturedLines(std::vector<std::string>&) {}

}  // namespace Console
}  // namespace Norvo

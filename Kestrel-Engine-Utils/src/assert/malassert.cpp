// Assertions: the engine's own assertion reporter.
// Depends on the standard output stream only, so it works after the console is gone.
#undef NDEBUG
#include "kestrelengine/malassert.h"

#include <cassert>
#include <cstdlib>
#include <iostream>

namespace Norvo {

void failAssertion(const char* text) {
    std::cout << "Assertion \"" << text << "\"failed." << std::endl;
    assert(0);
    std::abort();  // unreachable while assert is active; keeps [[noreturn]] honest
}

}  // namespace Norvo

// Assertions: the engine's own assertion reporter.
// Depends on the standard output stream, so it works after the console is gone, and on the console's
// crash drain, so that the lines logged before the failure come out before its report.
#undef NDEBUG
#include "kestrelengine/malassert.h"

#include <cassert>
#include <cstdlib>
#include <iostream>

#include "console/pendinglines.h"

namespace Norvo {

void failAssertion(const char* text) {
    Console::detail::drainMainQueueForCrash();
    std::cout << "Assertion \"" << text << "\"failed." << std::endl;
    assert(0);
    std::abort();  // unreachable while assert is active; keeps [[noreturn]] honest
}

}  // namespace Norvo

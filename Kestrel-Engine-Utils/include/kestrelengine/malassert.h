// Assertions: the engine's own reporter for failures that carry a free text instead of an expression.
// Depends on nothing. The standard assert is always active in the engine's own code.
#pragma once

namespace Norvo {

// Prints `Assertion "<text>"failed.` straight to std::cout (bypassing the console), flushes,
// then fails a standard assertion. Never returns.
[[noreturn]] void failAssertion(const char* text);

}  // namespace Norvo

/// @file
/// Assertions: the engine's own reporter for failures that carry a free text instead of an expression.
/// Depends on nothing. The standard assert is always active in the engine's own code.
#pragma once

namespace Norvo {

/// Reports a broken invariant and ends the process.
/// Prints the console's lines still waiting for its writer, then `Assertion "<text>"failed.` straight
/// to std::cout (bypassing the console), flushes, then fails a standard assertion. Never returns.
/// Works from any thread, also after the console has been taken down.
[[noreturn]] void failAssertion(const char* text);

}  // namespace Norvo

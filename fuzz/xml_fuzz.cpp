// Fuzz target for the XML entity escaper and unescaper.
// Depends on kestrelengine/encoding.h; checks that unescaping undoes escaping and never grows text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kestrelengine/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string unescaped = Norvo::unescapeXml(text);
    if (unescaped.size() > text.size()) std::abort();  // every entity is longer than its byte

    if (Norvo::unescapeXml(Norvo::escapeXml(text)) != text) std::abort();
    return 0;
}

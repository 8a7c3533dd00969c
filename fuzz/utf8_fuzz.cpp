// Fuzz target for the lenient UTF-8 decoder and the encoder.
// Depends on kestrelengine/encoding.h; checks that encoding what was decoded decodes the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kestrelengine/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<int32_t> decoded;
    Norvo::utf8Decode(text, decoded);
    if (decoded.size() > size) std::abort();  // every code point takes at least one byte

    std::string reencoded;
    Norvo::utf8Encode(decoded, reencoded);
    std::vector<int32_t> again;
    Norvo::utf8Decode(reencoded, again);
    if (again != decoded) std::abort();

    // The same bytes taken as code point values encode and decode back exactly.
    std::vector<int32_t> values(size / 4);
    if (!values.empty()) std::memcpy(values.data(), data, values.size() * 4);
    std::string encoded;
    Norvo::utf8Encode(values, encoded);
    std::vector<int32_t> back;
    Norvo::utf8Decode(encoded, back);
    if (back != values) std::abort();
    return 0;
}

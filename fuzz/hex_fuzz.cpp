// Fuzz target for the hexadecimal decoder and encoder.
// Depends on kestrelengine/encoding.h; checks that decoded bytes encode to text that decodes the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kestrelengine/encoding.h"

namespace {

void expectDecodesTo(const std::string& text, const unsigned char* bytes, int32_t count) {
    int32_t again = -1;
    unsigned char* decoded = Norvo::hexDecode(text, again);
    if (!decoded || again != count ||
        (count > 0 && std::memcmp(decoded, bytes, static_cast<size_t>(count)) != 0))
        std::abort();
    delete[] decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // First byte: a line width from -8 to 247; the rest is the payload.
    const int32_t lineWidth = static_cast<int32_t>(data[0]) - 8;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    int32_t count = -1;
    unsigned char* bytes = Norvo::hexDecode(text, count);
    if (!bytes || count < 0 || static_cast<size_t>(count) > text.size() / 2) std::abort();

    std::string encoded;
    Norvo::hexEncode(bytes, count, encoded, lineWidth);
    expectDecodesTo(encoded, bytes, count);
    delete[] bytes;

    // Raw payload bytes encode and decode back.
    Norvo::hexEncode(text.data(), static_cast<int32_t>(text.size()), encoded, lineWidth);
    if (encoded.size() < 2 * text.size()) std::abort();
    expectDecodesTo(encoded, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int32_t>(text.size()));
    return 0;
}

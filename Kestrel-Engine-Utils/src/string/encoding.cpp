// Text encodings: hexadecimal, XML entities, backslash escapes and lenient UTF-8 on byte strings.
// Depends on kestrelengine/encoding.h and the standard assertion.
#undef NDEBUG
#include "kestrelengine/encoding.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

#include "kestrelengine/stringutils.h"

namespace Norvo {

namespace {

const char kHexDigits[] = "0123456789abcdef";

// Value of a hex digit in either case, or -1.
int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads digits the way strtol does for a string made only of hex digits: stops at the first digit
// that is invalid for the base, gives 0 for none. Saturates instead of overflowing; anything above
// 255 is refused by the caller anyway.
long digitsValue(const char* digits, size_t count, int base) {
    long value = 0;
    for (size_t i = 0; i < count; ++i) {
        int d = hexValue(static_cast<unsigned char>(digits[i]));
        if (d < 0 || d >= base) break;
        if (value <= 0xFFFF) value = value * base + d;
    }
    return value;
}

bool matchesAt(const std::string& text, size_t pos, const char* name) {
    size_t length = std::strlen(name);
    return pos + length <= text.size() && text.compare(pos, length, name) == 0;
}

// Number of leading one bits of a lead byte, 2 to 7 (0xC0 to 0xFE).
inline int leadLength(unsigned char b) {
    return __builtin_clz(static_cast<unsigned>(static_cast<unsigned char>(~b))) - 24;
}

// Bytes of the UTF-8 form of a value in the extended pattern: 1 to 6, and 7 from 0x80000000.
inline unsigned encodedLength(uint32_t v) {
    return 1u + (v >= 0x80) + (v >= 0x800) + (v >= 0x10000) + (v >= 0x200000) + (v >= 0x4000000) +
           (v >= 0x80000000u);
}

// For the decoder's fast path: sequence length 1 to 4 and the mask of the value bits of the first
// byte. A stray continuation byte is a sequence of one that keeps its low 6 bits. Length 0 marks the
// bytes left to the general path (leads of 5 to 7 bytes, and 0xFF).
struct ByteClass {
    uint8_t length;
    uint8_t mask;
};

struct ByteClassTable {
    ByteClass entry[256];
};

constexpr ByteClassTable makeByteClasses() {
    ByteClassTable t{};
    for (int b = 0; b < 256; ++b) {
        ByteClass c{0, 0};
        if (b < 0x80)
            c = {1, 0x7F};
        else if (b < 0xC0)
            c = {1, 0x3F};
        else if (b < 0xE0)
            c = {2, 0x1F};
        else if (b < 0xF0)
            c = {3, 0x0F};
        else if (b < 0xF8)
            c = {4, 0x07};
        t.entry[b] = c;
    }
    return t;
}

constexpr ByteClassTable kByteClasses = makeByteClasses();

// The four-byte value is shifted right by six bits for every byte the sequence does not use.
const uint8_t kShiftForLength[5] = {0, 18, 12, 6, 0};

}  // namespace

void hexEncode(const void* bytes, int32_t count, std::string& out, int32_t lineWidth) {
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    size_t capacity = 2 * n;
    if (lineWidth > 0) capacity += (2 * n) / static_cast<size_t>(lineWidth);
    // Built apart and swapped in, so the bytes may even be those of out.
    std::string result(capacity, '\0');

    size_t written = 0;
    int64_t digitsOnLine = 0;
    for (size_t i = 0; i < n; ++i) {
        result[written++] = kHexDigits[in[i] >> 4];
        result[written++] = kHexDigits[in[i] & 0xF];
        digitsOnLine += 2;
        // A width of zero or less has no lines to break.
        if (lineWidth > 0 && digitsOnLine > lineWidth) {
            result[written++] = '\n';
            digitsOnLine = 0;
        }
    }
    result.resize(written);
    out.swap(result);
}

unsigned char* hexDecode(const std::string& text, int32_t& count) {
    size_t digits = 0;
    for (char c : text) {
        if (!isWhitespace(c)) ++digits;
    }
    const size_t pairs = digits / 2;
    assert(pairs <= static_cast<size_t>(INT32_MAX));

    count = 0;
    unsigned char* result = new (std::nothrow) unsigned char[pairs];
    if (!result) return nullptr;

    size_t filled = 0;
    int high = -1;
    for (char c : text) {
        if (isWhitespace(c)) continue;
        int v = hexValue(static_cast<unsigned char>(c));
        if (v < 0) v = 0;  // any other byte reads as the digit 0
        if (high < 0) {
            high = v;
        } else {
            result[filled++] = static_cast<unsigned char>((high << 4) | v);
            high = -1;
        }
    }
    count = static_cast<int32_t>(filled);
    return result;
}

std::string escapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::string unescapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        char c = text[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        ++i;                // past the ampersand
        if (i >= n) break;  // a lone ampersand at the end is dropped

        if (matchesAt(text, i, "amp;")) {
            out += '&';
            i += 4;
        } else if (matchesAt(text, i, "quot;")) {
            out += '"';
            i += 5;
        } else if (matchesAt(text, i, "lt;")) {
            out += '<';
            i += 3;
        } else if (matchesAt(text, i, "gt;")) {
            out += '>';
            i += 3;
        } else if (text[i] == '#') {
            ++i;
            if (i >= n) break;
            int base = 10;
            if (text[i] == 'x') {  // only the lowercase x selects hexadecimal
                base = 16;
                ++i;
            }
            size_t start = i;
            while (i < n && hexValue(static_cast<unsigned char>(text[i])) >= 0) ++i;
            long value = digitsValue(text.data() + start, i - start, base);
            if (value >= 0 && value <= 255) out += static_cast<char>(value);
            if (i < n) ++i;  // the byte that ended the digits, normally the semicolon
        } else {
            // Not an entity: the ampersand goes together with the byte after it.
            ++i;
        }
    }
    return out;
}

std::string escapeBackslashes(const std::string& text, const std::string& newlineReplacement) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\n':
                out += newlineReplacement;
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::string unescapeBackslashes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= n) break;  // a backslash at the end is dropped
        char e = text[i];
        if (e == 'n') {
            out += '\n';
        } else if (e == 'r') {
            out += '\r';
        } else {
            out += e;  // quotation mark, backslash and any other byte stand for themselves
        }
    }
    return out;
}

void utf8Encode(const std::vector<int32_t>& codePoints, std::string& out) {
    // Size the result in a first pass so the second writes without reallocating.
    size_t total = 0;
    for (int32_t cp : codePoints) total += encodedLength(static_cast<uint32_t>(cp));
    std::string result;
    // Three bytes of slack let the short forms be written four bytes at a time.
    result.resize(total + 3);
    unsigned char* dst = reinterpret_cast<unsigned char*>(&result[0]);

    const int32_t* in = codePoints.data();
    const size_t count = codePoints.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + 8 <= count) {
            // Runs of ASCII, eight at a time (a negative value fails the test as well).
            uint32_t any = 0;
            for (int j = 0; j < 8; ++j) any |= static_cast<uint32_t>(in[i + j]);
            if (any < 0x80) {
                for (int j = 0; j < 8; ++j) dst[j] = static_cast<unsigned char>(in[i + j]);
                dst += 8;
                i += 7;
                continue;
            }
        }
        uint32_t v = static_cast<uint32_t>(in[i]);
        if (v < 0x80) {
            *dst++ = static_cast<unsigned char>(v);
            continue;
        }
        if (v < 0x200000) {
            // 2 to 4 bytes: the continuation bytes of the 4-byte form, of which the last
            // length - 1 are kept, behind the lead byte.
            const unsigned length = 2u + (v >= 0x800) + (v >= 0x10000);
            const uint32_t tail =
                (0x80u | ((v >> 12) & 0x3F)) | (0x80u | ((v >> 6) & 0x3F)) << 8 | (0x80u | (v & 0x3F)) << 16;
            const uint32_t kept = tail >> (8 * (4 - length));
            dst[0] = static_cast<unsigned char>((0xFF00u >> length) | (v >> (6 * (length - 1))));
            dst[1] = static_cast<unsigned char>(kept);
            dst[2] = static_cast<unsigned char>(kept >> 8);
            dst[3] = static_cast<unsigned char>(kept >> 16);
            dst += length;
            continue;
        }
        // The long forms. Values from 0x80000000 (negative code points) take the next length of the
        // pattern: 0xFE and six continuation bytes, which hold all 32 bits.
        int numBytesNeeded = static_cast<int>(encodedLength(v));
        unsigned char scratch[15];
        assert(numBytesNeeded < 15);
        for (int j = numBytesNeeded - 1; j > 0; --j) {
            scratch[j] = static_cast<unsigned char>(0x80 | (v & 0x3F));
            v >>= 6;
        }
        scratch[0] = static_cast<unsigned char>((0xFF00u >> numBytesNeeded) | v);
        std::memcpy(dst, scratch, static_cast<size_t>(numBytesNeeded));
        dst += numBytesNeeded;
    }
    result.resize(total);
    out.swap(result);
}

void utf8Decode(const std::string& text, std::vector<int32_t>& codePoints) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    // Every code point takes at least one byte, so n entries are enough; trimmed to the count at the
    // end. Growing only when needed spares refilling entries a reused list already has.
    if (codePoints.size() < n) codePoints.resize(n);
    int32_t* out = codePoints.data();
    size_t k = 0;
    size_t i = 0;

    while (i < n) {
        if (i + 8 <= n) {
            uint64_t block;
            std::memcpy(&block, p + i, 8);
            if (!(block & 0x8080808080808080ull)) {  // eight ASCII bytes
                for (int j = 0; j < 8; ++j) out[k + j] = p[i + j];
                i += 8;
                k += 8;
                continue;
            }
            // Lengths 1 to 4 decode without branching on the length, which mixed text would
            // mispredict: the value bits of four bytes are put side by side and those that belong
            // to the next sequence are shifted out.
            const unsigned char b = p[i];
            const ByteClass cls = kByteClasses.entry[b];
            if (cls.length != 0) {
                const uint32_t v = (static_cast<uint32_t>(b & cls.mask) << 18) | ((p[i + 1] & 0x3Fu) << 12) |
                                   ((p[i + 2] & 0x3Fu) << 6) | (p[i + 3] & 0x3Fu);
                out[k++] = static_cast<int32_t>(v >> kShiftForLength[cls.length]);
                i += cls.length;
                continue;
            }
        }

        // Near the end of the text, and for the long forms and 0xFF.
        const unsigned char b = p[i];
        if (b < 0x80) {
            out[k++] = b;
            ++i;
            continue;
        }
        if (b < 0xC0) {
            out[k++] = b & 0x3F;  // a continuation byte where a lead byte was expected
            ++i;
            continue;
        }
        if (b == 0xFF) {
            // No place in the lead-byte pattern: taken as the code point 0xFF by itself, so that it
            // swallows none of the bytes after it.
            out[k++] = 0xFF;
            ++i;
            continue;
        }

        const int length = leadLength(b);  // 2 to 7
        uint32_t value = b & (0x7Fu >> length);
        if (i + static_cast<size_t>(length) <= n) {
            // Whole sequence present. Marker bits of the continuation bytes are not checked; a 0xFE
            // lead yields 36 bits, of which the low 32 are kept.
            for (int j = 1; j < length; ++j) value = (value << 6) | (p[i + j] & 0x3Fu);
            out[k++] = static_cast<int32_t>(value);
            i += static_cast<size_t>(length);
        } else {
            // Cut off by the end of the text: the value so far is the last code point.
            for (size_t j = i + 1; j < n; ++j) value = (value << 6) | (p[j] & 0x3Fu);
            out[k++] = static_cast<int32_t>(value);
            i = n;
        }
    }
    codePoints.resize(k);
}

}  // namespace Norvo

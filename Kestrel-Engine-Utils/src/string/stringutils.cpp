// String utilities: byte-string helpers and the growable byte buffer.
// Depends on kestrelengine/stringutils.h, the C allocator and the standard assertion.
#undef NDEBUG
#include "kestrelengine/stringutils.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Norvo {

namespace {

// Held in 64 bits so that sums of two 32-bit counts can be checked before narrowing.
const int64_t kMaxBufferBytes = INT32_MAX;

}  // namespace

// ---------------------------------------------------------------------------------------------
// ByteBuffer

ByteBuffer::ByteBuffer() : myOwnData(true), data(nullptr), size(0), readPosition(0) {}

// With makeCopy the bytes are duplicated and later freed by the destructor; without it the buffer
// only points at the caller's memory, which must outlive its use here and which append refuses to
// grow.
ByteBuffer::ByteBuffer(const void* bytes, int32_t length, bool makeCopy)
    : myOwnData(makeCopy), data(nullptr), size(0), readPosition(0) {
    // NDEBUG is undefined before cassert is included, so the asserts here run in release builds
    // too.
    assert(length >= 0);
    if (makeCopy) {
        // An empty copy allocates nothing and leaves data null, which append and the destructor
        // both allow for.
        if (length > 0) {
            data = static_cast<char*>(std::malloc(static_cast<size_t>(length)));
            assert(data);
            std::memcpy(data, bytes, static_cast<size_t>(length));
        }
    } else {
        data = static_cast<char*>(const_cast<void*>(bytes));
    }
    size = length;
}

ByteBuffer::~ByteBuffer() {
    if (myOwnData && data) std::free(data);
}

// Grows the block to exactly the new size, so each non-empty call reallocates. The block may move:
// pointers returned earlier by read become invalid, and bytes must not point into this buffer.
void ByteBuffer::append(const void* bytes, int32_t length) {
    assert(myOwnData);
    assert(length >= 0);
    if (length == 0) return;
    // The size is a 32-bit count; growing past it would wrap.
    assert(static_cast<int64_t>(size) + length <= kMaxBufferBytes);
    size_t newSize = static_cast<size_t>(size) + static_cast<size_t>(length);
    char* grown = static_cast<char*>(data ? std::realloc(data, newSize) : std::malloc(newSize));
    assert(grown);
    data = grown;
    std::memcpy(data + size, bytes, static_cast<size_t>(length));
    size = static_cast<int32_t>(newSize);
}

// Returns a pointer into the buffer at the old cursor, not a copy; a null destination only moves
// the cursor. At or past the end it returns null and leaves destination and cursor alone.
char* ByteBuffer::read(void* destination, int32_t length) {
    if (readPosition >= size) return nullptr;
    assert(length >= 0);
    char* start = data + readPosition;
    int64_t end = static_cast<int64_t>(readPosition) + length;
    if (destination) {
        // A short read is zero-filled: with size 10, cursor 8 and length 4, two bytes are copied,
        // two stay zero and the cursor becomes 12, so the next read returns null.
        if (end > size) {
            std::memset(destination, 0, static_cast<size_t>(length));
            std::memcpy(destination, start, static_cast<size_t>(size - readPosition));
        } else {
            std::memcpy(destination, start, static_cast<size_t>(length));
        }
    }
    // The cursor moves by the full length; beyond the 32-bit range it stops at the top, which is past
    // the end all the same.
    readPosition = static_cast<int32_t>(end > kMaxBufferBytes ? kMaxBufferBytes : end);
    return start;
}

// Length decides first and content only between equal lengths, so this is not dictionary order.
// Bytes compare as signed: 0x80 counts as -128 and sorts below 0x01.
int ByteBuffer::compare(const void* bytes, int32_t length) const {
    if (size > length) return 1;
    if (size < length) return -1;
    const signed char* mine = reinterpret_cast<const signed char*>(data);
    const signed char* theirs = static_cast<const signed char*>(bytes);
    for (int32_t i = 0; i < size; ++i) {
        if (mine[i] > theirs[i]) return 1;
        if (mine[i] < theirs[i]) return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Free functions

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool stringStartsWith(const std::string& prefix, const std::string& text) {
    if (text.size() < prefix.size()) return false;
    return std::strncmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

bool stringEndsWith(const std::string& suffix, const std::string& text) {
    if (text.size() < suffix.size()) return false;
    return std::strncmp(text.c_str() + (text.size() - suffix.size()), suffix.c_str(), suffix.size()) == 0;
}

std::string trimWhitespace(const std::string& text) {
    size_t first = 0;
    while (first < text.size() && isWhitespace(text[first])) ++first;
    size_t last = text.size();
    while (last > first && isWhitespace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Pieces are appended to out, which is not cleared first.
void splitString(const std::string& text, const std::string& delimiters, std::vector<std::string>& out,
                 bool keepEmpty) {
    // A byte table instead of searching the delimiter set for every byte. The set reads as a
    // zero-terminated string: it ends at its first zero byte, and the zero byte itself always
    // separates, as the terminator would match it.
    bool isDelimiter[256] = {};
    for (char d : delimiters) {
        if (d == '\0') break;
        // Plain char may be signed, and without the cast a byte above 127 could index before the
        // table.
        isDelimiter[static_cast<unsigned char>(d)] = true;
    }
    isDelimiter[0] = true;

    // Copy first: out may be the vector that holds text.
    const std::string source = text;
    const size_t length = source.size();
    size_t pos = 0;
    // Starts true so that a single leading delimiter adds no empty piece. With keepEmpty a run of
    // n delimiters yields n - 1 empty pieces: "a,,b" split at "," gives "a", "" and "b".
    bool afterPiece = true;
    while (pos < length) {
        if (!isDelimiter[static_cast<unsigned char>(source[pos])]) {
            size_t end = pos + 1;
            while (end < length && !isDelimiter[static_cast<unsigned char>(source[end])]) ++end;
            out.push_back(source.substr(pos, end - pos));
            pos = end;
            afterPiece = true;
        } else {
            if (!afterPiece && keepEmpty) out.push_back(std::string());
            afterPiece = false;
            ++pos;
        }
    }
}

// Cuts at the first separator, or at the last with fromEnd: "a/b/c" at "/" gives "a" and "b/c", or
// "a/b" and "c". Without a match, or with an empty separator, before receives everything and after
// is empty.
void splitOnce(const std::string& text, const std::string& separator, std::string& before, std::string& after,
               bool fromEnd) {
    // before or after may alias text or separator, so work on copies.
    const std::string source = text;
    const std::string sep = separator;
    before.clear();
    after.clear();
    if (sep.empty()) {
        before = source;
        return;
    }
    if (source.empty()) return;

    size_t matchPos = fromEnd ? source.rfind(sep) : source.find(sep);
    if (matchPos == std::string::npos) {
        before = source;
        return;
    }
    before = source.substr(0, matchPos);
    after = source.substr(matchPos + sep.size());
}

bool parseUrl(const std::string& url, std::string& scheme, std::string& host, std::string& path,
              std::string& query, std::string& fragment) {
    std::string mainPart, rest;
    splitOnce(url, "?", mainPart, rest, false);
    if (!rest.empty()) {
        splitOnce(rest, "#", query, fragment, false);
    } else {
        query.clear();
        // mainPart is input and output at once, which works because splitOnce copies its input
        // before clearing.
        splitOnce(mainPart, "#", mainPart, fragment, false);
    }

    std::string beforeColon, afterColon, remainder;
    splitOnce(mainPart, ":", beforeColon, afterColon, false);
    if (!afterColon.empty()) {
        scheme = beforeColon;
        remainder = afterColon;
    } else {
        scheme.clear();
        remainder = beforeColon;
    }

    if (remainder.size() >= 2 && remainder[0] == '/' && remainder[1] == '/') remainder.erase(0, 2);

    // A host is split off only for a non-empty scheme other than file. The split consumes the
    // slash, so it is put back; a remainder without one yields the path "/".
    if (!scheme.empty() && scheme != "file") {
        std::string pathPart;
        splitOnce(remainder, "/", host, pathPart, false);
        path = "/" + pathPart;
    } else {
        path = remainder;  // host keeps whatever the caller passed in
    }
    return true;
}

// The table must end with an entry whose name is empty; that entry's value is the default. Unknown
// text is reported if a stream is given, while empty text takes the default silently.
int32_t parseEnum(const std::string& text, const EnumValue* table, const std::string& fieldName,
                  std::ostream* errorStream) {
    const EnumValue* entry = table;
    for (; entry->name[0] != '\0'; ++entry) {
        if (text == entry->name) return entry->value;
    }
    const int32_t defaultValue = entry->value;
    if (text.empty() || !errorStream) return defaultValue;

    std::ostream& err = *errorStream;
    err << "Unknown value (" << text << ") for field " << fieldName << std::endl;
    err << "Possible values are..." << std::endl;
    for (const EnumValue* e = table; e->name[0] != '\0'; ++e) err << "  " << e->name << std::endl;
    return defaultValue;
}

}  // namespace Norvo

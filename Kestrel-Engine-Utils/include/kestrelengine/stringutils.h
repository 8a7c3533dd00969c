/// @file
/// String utilities: byte-string helpers (affix tests, trimming, splitting, URL dissection, named values)
/// and a small growable byte buffer. Depends on the standard library and the standard assertion.
/// The free functions keep no state and may be called from any thread.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Norvo {

/// A growable byte array with a read cursor. It either owns its bytes (allocated with malloc, may grow
/// and is freed by the destructor) or refers to memory owned by someone else (read-only use).
/// Not copyable: two buffers freeing the same bytes would be a double free. One thread at a time.
class ByteBuffer {
public:
    /// An empty buffer that owns its (so far no) bytes.
    ByteBuffer();
    /// With makeCopy the bytes are copied into a buffer of its own; otherwise the buffer points at the
    /// caller's memory, which must outlive it. length must not be negative (asserted).
    ByteBuffer(const void* bytes, int32_t length, bool makeCopy);
    /// Frees the bytes it owns.
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    /// Adds bytes at the end. Only a buffer that owns its data may grow ("myOwnData" assertion).
    void append(const void* bytes, int32_t length);

    /// Returns a pointer to the next unread byte and moves the cursor on by length, or null when
    /// nothing is left. With a destination, length bytes are copied there; bytes past the end read
    /// as zero. The cursor moves by the full length even when fewer bytes remained.
    char* read(void* destination, int32_t length);

    char* getData() const { return data; }    ///< the bytes (null while empty); still owned by the buffer
    int32_t getSize() const { return size; }  ///< number of bytes
    void resetRead() { readPosition = 0; }    ///< moves the read cursor back to the start

    /// Orders by length first, then byte by byte as signed bytes: 1 when this buffer is greater,
    /// -1 when the given bytes are, 0 when equal.
    int compare(const void* bytes, int32_t length) const;

private:
    bool myOwnData;
    char* data;
    int32_t size;
    int32_t readPosition;
};

/// One entry of a value table for parseEnum. A table ends with an entry whose name is "" (not null);
/// that entry's value is the default.
struct EnumValue {
    const char* name;  ///< the text that stands for value
    int32_t value;     ///< what parseEnum returns for name
};

/// True for exactly space, tab, carriage return and line feed.
bool isWhitespace(char c);

/// @name Affix tests
/// Affix first, text second. The comparison stops at a zero byte inside the strings.
///@{
bool stringStartsWith(const std::string& prefix, const std::string& text);  ///< text begins with prefix
bool stringEndsWith(const std::string& suffix, const std::string& text);    ///< text ends with suffix
///@}

/// Copy of text without leading and trailing whitespace.
std::string trimWhitespace(const std::string& text);

/// Appends the pieces of text between delimiter bytes to out (which is not cleared). Every byte of
/// delimiters up to its first zero byte separates, and so does the zero byte. With keepEmpty, k
/// delimiters in a row give k - 1 empty pieces.
void splitString(const std::string& text, const std::string& delimiters, std::vector<std::string>& out,
                 bool keepEmpty);

/// Splits text at the first (or, with fromEnd, the last) occurrence of separator. Without a match,
/// before is the whole text and after is empty. before or after may be the same string as text.
void splitOnce(const std::string& text, const std::string& separator, std::string& before, std::string& after,
               bool fromEnd);

/// Dissects scheme://host/path?query#fragment. host is only assigned for a scheme other than "file".
/// Always returns true.
bool parseUrl(const std::string& url, std::string& scheme, std::string& host, std::string& path,
              std::string& query, std::string& fragment);

/// Looks text up in table; unknown non-empty names are listed with the possible values on
/// errorStream (when not null). Returns the matching value or the table's default.
int32_t parseEnum(const std::string& text, const EnumValue* table, const std::string& fieldName,
                  std::ostream* errorStream);

}  // namespace Norvo

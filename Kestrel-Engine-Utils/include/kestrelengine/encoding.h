/// @file
/// Text encodings: hexadecimal, XML entities, backslash escapes and lenient UTF-8, all on byte strings.
/// Depends on the standard library and the standard assertion. Every function is pure and may be
/// called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Norvo {

/// Replaces out with count bytes as lowercase hex digits; a line feed follows the pair that takes a
/// line past lineWidth digits. A lineWidth of zero or less means no line feeds at all; a negative
/// count encodes nothing.
void hexEncode(const void* bytes, int32_t count, std::string& out, int32_t lineWidth);

/// Decodes pairs of hex digits, ignoring whitespace; other bytes count as the digit 0 and an unpaired
/// last digit is dropped. Returns an array allocated with new[] (the caller delete[]s it, also when
/// count is 0) and stores its length in count. Only when memory runs out: null and a count of 0.
unsigned char* hexDecode(const std::string& text, int32_t& count);

/// @name XML entities
/// `&quot;` `&amp;` `&lt;` `&gt;` both ways; unescapeXml also reads `&#NNN;` and `&#xHH;` for values up
/// to 255.
///@{
std::string escapeXml(const std::string& text);    ///< the text with the four characters escaped
std::string unescapeXml(const std::string& text);  ///< the text with entities replaced by their bytes
///@}

/// @name Backslash escapes
/// The line feed becomes newlineReplacement, and carriage return, quotation mark and backslash are
/// escaped. unescapeBackslashes reads `\n` and `\r`; any other escaped byte stands for itself.
///@{
/// The text with its special bytes escaped.
std::string escapeBackslashes(const std::string& text, const std::string& newlineReplacement);
/// The bytes the escapes of text stand for.
std::string unescapeBackslashes(const std::string& text);
///@}

/// Replaces out with the UTF-8 form of every code point, in the extended pattern up to 6 bytes for
/// 0x7FFFFFFF; nothing is rejected. Negative values (0x80000000 and up, taken as unsigned) get a
/// 7-byte form led by 0xFE, which utf8Decode reads back unchanged.
void utf8Encode(const std::vector<int32_t>& codePoints, std::string& out);

/// Clears codePoints and decodes text leniently: a stray continuation byte gives its low 6 bits, a
/// sequence cut off by the end of the text gives the value built so far, and overlong forms and the
/// marker bits of continuation bytes are not checked. The byte 0xFF stands for the code point 0xFF.
void utf8Decode(const std::string& text, std::vector<int32_t>& codePoints);

}  // namespace Norvo

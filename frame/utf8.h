#pragma once
// The little UTF-8 handling the text helpers need: controls hold UTF-8 text.

#include <string>
#include <string_view>
#include <vector>

namespace frame {

// Code points of the text; a byte that does not start a valid sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(char32_t c);

// UTF-16 text for UTF-8 text, read as DecodeUtf8 reads it.
std::u16string Utf16FromUtf8(std::string_view text);
// Appends UTF-16 text to `out` as UTF-8; a lone surrogate becomes U+FFFD.
void AppendAsUtf8(std::u16string_view text, std::string& out);
// UTF-16 text as UTF-8, as AppendAsUtf8 writes it.
std::string Utf8FromUtf16(std::u16string_view text);

} // namespace frame

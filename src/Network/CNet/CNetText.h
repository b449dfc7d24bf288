#pragma once
// Text conversions of network play: names travel as UTF-8, the game keeps them as UTF-16.
#include <cstddef>
#include <string>

namespace Network {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ConvertToUtf8(const std::u16string& text);
// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToWide(const std::string& text);
// The text cut to at most `bytes` bytes, never inside a UTF-8 sequence.
std::string CapUtf8(const std::string& text, size_t bytes);

}  // namespace Network

#pragma once
// The game's way to the program's one text converter (platform/os/TextEncoding) for text that arrives in
// UTF-8 inside data files. The game's own 8-bit text is Shift-JIS (CP932).
#include <string>
#include <string_view>

namespace VeskEncoding {

// Never fails: ill-formed UTF-8 and characters that CP932 cannot hold become '?'.
std::string Utf8ToSjis(std::string_view utf8);

}  // namespace VeskEncoding

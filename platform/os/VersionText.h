#pragma once
// Version numbers as text: the game's check and the updater read and write them with these, so both agree.
#include <cstdint>
#include <string>

namespace VersionText {

// Every version number of the game and the updater; compared as unsigned.
using Number = uint64_t;

// Reads the first line of a version text (file or server reply): a UTF-8 byte-order mark and the line end
// (LF, CR LF or a lone CR) are dropped; the rest must be decimal digits only, at most 2^63-1.
bool Parse(const std::string& text, uint64_t* version);
// One whole line (no line end allowed): decimal digits only, at most 2^63-1.
bool ParseLine(const std::string& line, uint64_t* version);

}  // namespace VersionText

/*
 * Hands UTF-8 text to the platform converter and returns its result unchanged.
 */
#include "engine/text/VeskEncoding.h"

#include "platform/os/TextEncoding.h"

namespace VeskEncoding {

std::string Utf8ToSjis(std::string_view utf8) { return TextEncoding::Utf8ToSjis(utf8); }

}  // namespace VeskEncoding

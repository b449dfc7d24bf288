#include "platform/os/LocalIconv.h"

#include <iconv.h>

#include <cerrno>

namespace LocalIconv {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "char16_t text is converted as UTF-16LE");
constexpr size_t kUtf8Unit = 0;  // skip a whole UTF-8 character on error

std::string Convert(const char* to, const char* from, const char* data, size_t size, size_t unit) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  char* in = const_cast<char*>(data);
  size_t inLeft = size;
  char buf[1024];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof(buf);
    const size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, sizeof(buf) - oLeft);
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // An invalid, unmappable or cut-off character: mark it and go on after it.
    out += '?';
    size_t skip = unit == kUtf8Unit ? 1 : (inLeft < unit ? inLeft : unit);
    if (unit == kUtf8Unit) {
      while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
    }
    in += skip;
    inLeft -= skip;
  }
  char* o = buf;
  size_t oLeft = sizeof(buf);
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buf, sizeof(buf) - oLeft);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string SjisToUtf8(const std::string& sjis) { return Convert("UTF-8", "CP932", sjis.data(), sjis.size(), 1); }

std::string Utf8ToSjis(const std::string& utf8) { return Convert("CP932", "UTF-8", utf8.data(), utf8.size(), kUtf8Unit); }

std::string Utf16ToUtf8(const std::u16string& text) {
  return Convert("UTF-8", "UTF-16LE", reinterpret_cast<const char*>(text.data()), text.size() * 2, 2);
}

}  // namespace LocalIconv

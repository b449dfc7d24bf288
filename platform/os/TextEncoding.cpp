#include "platform/os/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace TextEncoding {
namespace {

// Code points are the hub between the three encodings; CP932 is iconv's job, UTF-8 and UTF-16 are ours,
// so that ill-formed input is replaced by our rules rather than by whatever the C library does.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char* kUtf32 = "UTF-32LE";
#else
constexpr const char* kUtf32 = "UTF-32BE";
#endif

// iconv descriptors carry state and are not thread-safe: one pair per thread, opened on first use.
class CConverter {
 public:
  CConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~CConverter() {
    if (Ok()) iconv_close(cd_);
  }
  CConverter(const CConverter&) = delete;
  CConverter& operator=(const CConverter&) = delete;

  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

CConverter& SjisDecoder() {
  thread_local CConverter c(kUtf32, "CP932");
  return c;
}

CConverter& SjisEncoder() {
  thread_local CConverter c("CP932", kUtf32);
  return c;
}

bool IsAscii(std::string_view s) {
  for (unsigned char b : s)
    if (b >= 0x80) return false;
  return true;
}

// Doubles an output buffer that iconv is writing into, keeping its write position.
void Grow(std::string* buf, char** dst, size_t* dstLeft) {
  const size_t used = static_cast<size_t>(*dst - buf->data());
  buf->resize(buf->size() * 2 + 16);
  *dst = buf->data() + used;
  *dstLeft = buf->size() - used;
}

std::u32string DecodeSjis(std::string_view in) {
  std::u32string out;
  CConverter& conv = SjisDecoder();
  if (!conv.Ok()) {  // no CP932 table installed: keep what is plainly ASCII
    for (unsigned char b : in) out.push_back(b < 0x80 ? char32_t(b) : kReplacementChar);
    return out;
  }
  // One CP932 character (1 or 2 bytes) gives one code point, so 4 bytes of output per input byte suffice.
  std::string buf(in.size() * 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = buf.data();
  size_t dstLeft = buf.size();
  iconv(conv.Get(), nullptr, nullptr, nullptr, nullptr);
  while (srcLeft > 0) {
    if (iconv(conv.Get(), &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG || dstLeft < 4) {  // not expected with the size above; grow rather than cut
      Grow(&buf, &dst, &dstLeft);
      continue;
    }
    if (errno != EILSEQ && errno != EINVAL) break;
    // A byte that starts no valid character: replace it alone and read on from the next byte.
    std::memcpy(dst, &kReplacementChar, 4);
    dst += 4;
    dstLeft -= 4;
    ++src;
    --srcLeft;
  }
  out.resize((buf.size() - dstLeft) / 4);
  std::memcpy(out.data(), buf.data(), out.size() * 4);
  return out;
}

std::string EncodeSjis(const std::u32string& in) {
  std::string out;
  CConverter& conv = SjisEncoder();
  if (!conv.Ok()) {
    for (char32_t c : in) out.push_back(c < 0x80 ? static_cast<char>(c) : kSjisReplacementChar);
    return out;
  }
  out.resize(in.size() * 2);
  char* src = reinterpret_cast<char*>(const_cast<char32_t*>(in.data()));
  size_t srcLeft = in.size() * 4;
  char* dst = out.data();
  size_t dstLeft = out.size();
  iconv(conv.Get(), nullptr, nullptr, nullptr, nullptr);
  while (srcLeft > 0) {
    if (iconv(conv.Get(), &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG || dstLeft < 1) {
      Grow(&out, &dst, &dstLeft);
      continue;
    }
    if (errno != EILSEQ && errno != EINVAL) break;
    // The input holds only valid scalar values, so this is a character that CP932 lacks.
    *dst++ = kSjisReplacementChar;
    --dstLeft;
    src += 4;
    srcLeft -= 4;
  }
  out.resize(out.size() - dstLeft);
  return out;
}

std::u32string DecodeUtf8(std::string_view in) {
  std::u32string out;
  out.reserve(in.size());
  size_t i = 0;
  const size_t n = in.size();
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the next byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;  // overlong
      if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;  // overlong
      if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      out.push_back(kReplacementChar);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const unsigned char c = static_cast<unsigned char>(in[j]);
      if (c < lo || c > hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
      lo = 0x80;
      hi = 0xBF;
    }
    out.push_back(ok ? cp : kReplacementChar);
    i = j;  // on failure j is the offending byte, which starts the next attempt
  }
  return out;
}

std::u32string DecodeUtf16(std::u16string_view in) {
  std::u32string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(in[i + 1]) - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out.push_back(kReplacementChar);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string EncodeUtf8(const std::u32string& in) {
  std::string out;
  out.reserve(in.size());
  for (char32_t c : in) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string EncodeUtf16(const std::u32string& in) {
  std::u16string out;
  out.reserve(in.size());
  for (char32_t c : in) {
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  if (IsAscii(sjis)) return std::string(sjis);
  return EncodeUtf8(DecodeSjis(sjis));
}

std::u16string SjisToUtf16(std::string_view sjis) { return EncodeUtf16(DecodeSjis(sjis)); }

std::string Utf8ToSjis(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return EncodeSjis(DecodeUtf8(utf8));
}

std::string Utf16ToSjis(std::u16string_view utf16) { return EncodeSjis(DecodeUtf16(utf16)); }

std::u16string Utf8ToUtf16(std::string_view utf8) { return EncodeUtf16(DecodeUtf8(utf8)); }

std::string Utf16ToUtf8(std::u16string_view utf16) { return EncodeUtf8(DecodeUtf16(utf16)); }

bool IsValidUtf8(std::string_view utf8) {
  // Decoding replaces each ill-formed part; a text that holds U+FFFD itself is told apart by re-encoding.
  return EncodeUtf8(DecodeUtf8(utf8)) == utf8;
}

}  // namespace TextEncoding

/*
 * Reads an X model file in two passes: CTokenizer turns the text or binary body into one flat
 * token list, and CParser builds the object tree from it by recursive descent. Parse checks the
 * 16-byte header, chooses the token form and runs both passes; the first failure ends the work.
 * Callers then walk the values of a finished object with CValueReader.
 */
#include "engine/3d/XFileParser.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// TokOther stands for separators and binary tokens without a payload. The parser skips it inside
// an object; at top level it accepts only the one that says "template".
enum eTok { TokName, TokString, TokNumber, TokGuid, TokOBrace, TokCBrace, TokOther, TokEnd };

struct stTok {
  eTok kind = TokEnd;
  std::string text;
  double number = 0.0;
};

// Binary token codes of the format.
enum : uint16_t {
  BinName = 1, BinString = 2, BinInteger = 3, BinGuid = 5, BinIntegerList = 6, BinFloatList = 7,
  BinOBrace = 10, BinCBrace = 11, BinFirstPlain = 12, BinLastPunct = 20, BinTemplate = 31, BinFirstType = 40,
  BinLastType = 53
};

class CTokenizer {
 public:
  CTokenizer(const uint8_t* p, size_t n, bool binary, int floatBits)
      : p_(p), n_(n), binary_(binary), floatBits_(floatBits) {}

  bool Run(std::vector<stTok>* out, std::string* error) {
    while (true) {
      // The limit counts every token, braces and separators included. One binary list can add many
      // numbers between two checks, so the vector may pass the limit before the next check refuses
      // it.
      if (out->size() > XFile::kMaxValues) return Fail(error, "too many values");
      stTok t;
      const bool ok = binary_ ? NextBinary(&t, out) : NextText(&t);
      if (!ok) return Fail(error, error_.empty() ? "unreadable token" : error_);
      if (t.kind == TokEnd) break;
      out->push_back(std::move(t));
    }
    // The parser relies on this end mark: its loops stop there, so it can look at the current
    // token without a bounds check.
    out->push_back(stTok{});
    return true;
  }

 private:
  bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why + " at byte " + std::to_string(at_);
    return false;
  }
  // Written as a subtraction because at_ + k could wrap for a large k, while at_ does not pass n_.
  // With n_ 100 and at_ 90, Need(10) holds and Need(11) fails.
  bool Need(size_t k) const { return k <= n_ - at_; }
  // The caller must have checked Need(4). The memcpy allows any alignment.
  uint32_t U32() {
    uint32_t v;
    std::memcpy(&v, p_ + at_, 4);
    at_ += 4;
    return v;
  }

  bool NextText(stTok* t) {
    for (;;) {
      while (at_ < n_ && (p_[at_] == ' ' || p_[at_] == '\t' || p_[at_] == '\r' || p_[at_] == '\n')) ++at_;
      if (at_ >= n_) {
        t->kind = TokEnd;
        return true;
      }
      const char c = char(p_[at_]);
      // The newline itself is left for the whitespace loop of the next round.
      if (c == '#' || (c == '/' && at_ + 1 < n_ && p_[at_ + 1] == '/')) {
        while (at_ < n_ && p_[at_] != '\n') ++at_;
        continue;
      }
      if (c == '{' || c == '}') {
        t->kind = c == '{' ? TokOBrace : TokCBrace;
        ++at_;
        return true;
      }
      if (c == ';' || c == ',' || c == '[' || c == ']' || c == '(' || c == ')' || c == '.') {
        t->kind = TokOther;
        t->text.assign(1, c);
        ++at_;
        return true;
      }
      if (c == '<') {
        const size_t start = ++at_;
        while (at_ < n_ && p_[at_] != '>') ++at_;
        // error_ stays empty here, so Run reports "unreadable token"; an unclosed string ends the
        // same way.
        if (at_ >= n_) return false;
        t->kind = TokGuid;
        t->text.assign(reinterpret_cast<const char*>(p_ + start), at_ - start);
        ++at_;
        return true;
      }
      // There are no escapes: a backslash is an ordinary character, and the next quote ends the
      // string.
      if (c == '"') {
        const size_t start = ++at_;
        while (at_ < n_ && p_[at_] != '"') ++at_;
        if (at_ >= n_) return false;
        t->kind = TokString;
        t->text.assign(reinterpret_cast<const char*>(p_ + start), at_ - start);
        ++at_;
        return true;
      }
      if (c == '-' || c == '+' || (c >= '0' && c <= '9')) {
        size_t start = at_;
        // from_chars takes a leading minus but no plus, so "+2.5" is converted from "2.5".
        if (c == '+') ++start;
        ++at_;
        // A sign continues the number only right after e or E: "1e-3" is one token, while "1-2"
        // gives 1 and -2.
        while (at_ < n_ && ((p_[at_] >= '0' && p_[at_] <= '9') || p_[at_] == '.' || p_[at_] == 'e' ||
                            p_[at_] == 'E' || ((p_[at_] == '-' || p_[at_] == '+') &&
                                               (p_[at_ - 1] == 'e' || p_[at_ - 1] == 'E')))) {
          ++at_;
        }
        const char* b = reinterpret_cast<const char*>(p_ + start);
        const char* e = reinterpret_cast<const char*>(p_ + at_);
        double v = 0.0;
        const auto r = std::from_chars(b, e, v);
        // The whole run has to convert. "1.2.3" stops at the second dot and is refused, and
        // "1e999" is refused as out of range.
        if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) {
          error_ = "bad number";
          return false;
        }
        t->kind = TokNumber;
        t->number = v;
        return true;
      }
      // Digits, '-' and '.' can continue a name but not start one, so "Arm-1.a" is one token.
      // Bytes from 0x80 up are accepted, so names need not be ASCII.
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || uint8_t(c) >= 0x80) {
        const size_t start = at_++;
        while (at_ < n_) {
          const char d = char(p_[at_]);
          if ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z') || (d >= '0' && d <= '9') || d == '_' || d == '-' ||
              d == '.' || uint8_t(d) >= 0x80) {
            ++at_;
          } else {
            break;
          }
        }
        t->kind = TokName;
        t->text.assign(reinterpret_cast<const char*>(p_ + start), at_ - start);
        return true;
      }
      error_ = "unexpected character";
      return false;
    }
  }

  // Gives one token through t. A list pushes all its numbers but the last straight to out and
  // returns the last through t; Run appends that one, which keeps the file order.
  bool NextBinary(stTok* t, std::vector<stTok>* out) {
    if (at_ >= n_) {
      t->kind = TokEnd;
      return true;
    }
    // A single byte left over at the end therefore refuses the file.
    if (!Need(2)) return false;
    uint16_t code;
    std::memcpy(&code, p_ + at_, 2);
    at_ += 2;
    switch (code) {
      case BinName:
      case BinString: {
        if (!Need(4)) return false;
        const uint32_t len = U32();
        if (!Need(len)) return false;
        t->kind = code == BinName ? TokName : TokString;
        t->text.assign(reinterpret_cast<const char*>(p_ + at_), len);
        at_ += len;
        if (code == BinString) {
          if (!Need(4)) return false;
          U32();  // the terminator
        }
        return true;
      }
      case BinInteger:
        if (!Need(4)) return false;
        t->kind = TokNumber;
        // Taken as unsigned: the bytes FF FF FF FF give 4294967295.
        t->number = U32();
        return true;
      case BinGuid:
        if (!Need(16)) return false;
        // The bytes are skipped, since the parser drops GUIDs without reading their text.
        at_ += 16;
        t->kind = TokGuid;
        return true;
      case BinIntegerList:
      case BinFloatList: {
        if (!Need(4)) return false;
        const uint32_t count = U32();
        const size_t width = code == BinIntegerList ? 4 : size_t(floatBits_ / 8);
        // The count is bounded before the product is formed, so it is at most 2^24 * 8 = 2^27
        // bytes and cannot wrap, even with a 32-bit size_t.
        if (count > XFile::kMaxValues || !Need(size_t(count) * width)) return false;
        // An empty list has no last number to return, so it becomes a token that the parser skips
        // inside an object.
        if (count == 0) {
          t->kind = TokOther;
          return true;
        }
        for (uint32_t i = 0; i + 1 < count; ++i) out->push_back(ReadListItem(code, width));
        *t = ReadListItem(code, width);
        return true;
      }
      case BinOBrace:
        t->kind = TokOBrace;
        return true;
      case BinCBrace:
        t->kind = TokCBrace;
        return true;
      default:
        // These codes carry no further bytes. Only "template" keeps its text, because IsTemplate
        // looks for it.
        if ((code >= BinFirstPlain && code <= BinLastPunct) || code == BinTemplate ||
            (code >= BinFirstType && code <= BinLastType)) {
          t->kind = TokOther;
          t->text = code == BinTemplate ? "template" : "";
          return true;
        }
        error_ = "unknown binary token " + std::to_string(code);
        return false;
    }
  }

  // NextBinary has already checked that the whole list fits, so the reads here need no check.
  stTok ReadListItem(uint16_t code, size_t width) {
    stTok t;
    t.kind = TokNumber;
    if (code == BinIntegerList) {
      t.number = U32();
    } else if (width == 4) {
      float f;
      std::memcpy(&f, p_ + at_, 4);
      at_ += 4;
      t.number = f;
    } else {
      double d;
      std::memcpy(&d, p_ + at_, 8);
      at_ += 8;
      t.number = d;
    }
    if (!std::isfinite(t.number)) t.number = 0.0;  // a NaN or infinity is read as 0
    return t;
  }

  const uint8_t* p_;
  size_t n_;
  // Starts behind the header, so n_ must be at least 16; Parse makes sure of it.
  size_t at_ = 16;
  bool binary_;
  int floatBits_;
  std::string error_;
};

class CParser {
 public:
  CParser(const std::vector<stTok>& toks, std::string* error) : t_(toks), error_(error) {}

  bool Run(std::vector<stXObject>* out) {
    while (t_[i_].kind != TokEnd) {
      if (IsTemplate()) {
        if (!SkipTemplate()) return false;
        continue;
      }
      if (t_[i_].kind != TokName) return Fail("data object expected");
      out->emplace_back();
      if (!Object(&out->back(), 1)) return false;
    }
    return true;
  }

 private:
  bool Fail(const char* why) {
    if (error_) *error_ = why;
    return false;
  }
  // The word arrives as a name from a text file and as TokOther from a binary one.
  bool IsTemplate() const {
    return (t_[i_].kind == TokName && t_[i_].text == "template") ||
           (t_[i_].kind == TokOther && t_[i_].text == "template");
  }
  // Counts braces from the keyword on; the template ends at the closing brace that brings the
  // depth from 1 back to 0.
  bool SkipTemplate() {
    ++i_;
    int depth = 0;
    while (t_[i_].kind != TokEnd) {
      const eTok k = t_[i_++].kind;
      if (k == TokOBrace) ++depth;
      if (k == TokCBrace && --depth == 0) return true;
    }
    return Fail("unterminated template");
  }

  // At the type name of a data object.
  bool Object(stXObject* o, int depth) {
    // Top-level objects have depth 1, so 32 levels are accepted and the 33rd is refused. This also
    // bounds the recursion.
    if (depth > XFile::kMaxDepth) return Fail("objects nested too deep");
    if (++objects_ > XFile::kMaxObjects) return Fail("too many objects");
    o->type = t_[i_++].text;
    // The name is optional, and a GUID may stand on either side of the opening brace; it is
    // dropped.
    if (t_[i_].kind == TokName) o->name = t_[i_++].text;
    if (t_[i_].kind == TokGuid) ++i_;
    if (t_[i_].kind != TokOBrace) return Fail("'{' expected");
    ++i_;
    if (t_[i_].kind == TokGuid) ++i_;
    for (;;) {
      const stTok& t = t_[i_];
      switch (t.kind) {
        case TokEnd:
          return Fail("unterminated data object");
        case TokCBrace:
          ++i_;
          return true;
        case TokNumber:
        case TokString: {
          stXValue v;
          v.isString = t.kind == TokString;
          v.number = t.number;
          v.text = t.text;
          // Separators are skipped below, so "2;1.0,3.0;;" leaves the three values 2, 1 and 3.
          o->values.push_back(std::move(v));
          ++i_;
          break;
        }
        case TokGuid:
        case TokOther:
          ++i_;
          break;
        // A brace without a type name before it opens a reference: a name, a GUID, both or
        // neither, then the closing brace. Only the name is kept.
        case TokOBrace: {
          ++i_;
          stXObject r;
          r.isReference = true;
          if (t_[i_].kind == TokName) r.name = t_[i_++].text;
          if (t_[i_].kind == TokGuid) ++i_;
          if (t_[i_].kind != TokCBrace) return Fail("'}' expected after a reference");
          ++i_;
          o->children.push_back(std::move(r));
          break;
        }
        case TokName:
          o->children.emplace_back();
          // The nested call grows only the child's own vectors, so the pointer to back() holds
          // until it returns. The next child added here may move it.
          if (!Object(&o->children.back(), depth + 1)) return false;
          break;
      }
    }
  }

  const std::vector<stTok>& t_;
  std::string* error_;
  size_t i_ = 0;
  size_t objects_ = 0;
};

}  // namespace

namespace XFile {

bool Parse(const void* data, size_t size, stXDocument* out, std::string* error) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->objects.clear();
  if (!p || size < 16 || std::memcmp(p, "xof ", 4) != 0) {
    if (error) *error = "not an X file (no \"xof \" header)";
    return false;
  }
  // In "xof 0303txt 0032" the format is "txt " and the float size "0032". Bytes 4 to 7 are not
  // examined.
  const std::string format(reinterpret_cast<const char*>(p + 8), 4);
  const std::string bits(reinterpret_cast<const char*>(p + 12), 4);
  if (format == "tzip" || format == "bzip") {
    if (error) *error = "compressed X files are not supported (save it as text or binary)";
    return false;
  }
  if (format != "txt " && format != "bin ") {
    if (error) *error = "unknown X file format \"" + format + "\"";
    return false;
  }
  if (bits != "0032" && bits != "0064") {
    if (error) *error = "unknown float size \"" + bits + "\"";
    return false;
  }
  out->binary = format == "bin ";
  // Only binary float lists depend on this; text numbers are parsed as double either way.
  out->floatBits = bits == "0064" ? 64 : 32;
  std::vector<stTok> toks;
  CTokenizer tokenizer(p, size, out->binary, out->floatBits);
  if (!tokenizer.Run(&toks, error)) return false;
  CParser parser(toks, error);
  if (!parser.Run(&out->objects)) {
    // Drops the half-built tree, so a failed parse leaves no objects behind.
    out->objects.clear();
    return false;
  }
  return true;
}

// A failed read does not advance, and ok_ stays false, so later reads return 0 or an empty string.
double CValueReader::Number() {
  if (!ok_ || next_ >= values_.size() || values_[next_].isString) {
    ok_ = false;
    return 0.0;
  }
  return values_[next_++].number;
}

uint32_t CValueReader::Count(uint32_t limit, uint32_t valuesPerItem) {
  const double v = Number();
  // Number has already consumed the count, so Left() is what follows it. With 7 values left and 3
  // an item, 2 passes (6) and 3 is refused (9). The product is formed in double and cannot wrap;
  // valuesPerItem 0 skips this test.
  if (!ok_ || v < 0.0 || v > double(limit) || v != std::floor(v) ||
      (valuesPerItem > 0 && v * double(valuesPerItem) > double(Left()))) {
    ok_ = false;
    return 0;
  }
  return uint32_t(v);
}

std::string CValueReader::String() {
  if (!ok_ || next_ >= values_.size() || !values_[next_].isString) {
    ok_ = false;
    return std::string();
  }
  return values_[next_++].text;
}

}  // namespace XFile

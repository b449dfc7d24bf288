#include "src/talk/CharaSettings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <rapidxml/rapidxml.hpp>

#include "engine/file/VeskFile.h"

namespace CharaSettings {
namespace {

constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

const char* const kLuaKeywords[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                    "for", "function", "if",     "in",   "local",  "nil",   "not",
                                    "or",  "repeat",   "return", "then", "true",   "until", "while"};

// An upper bound of the elements rapidxml can find: every element begins with '<' and a name, and a name
// begins with none of '/', '!' and '?'. The parser descends by recursion, so bounding the elements bounds
// its depth, whatever the text hides in comments, declarations or odd names.
size_t CountElementStarts(const std::vector<char>& text) {
  size_t count = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '<' && text[i + 1] != '/' && text[i + 1] != '!' && text[i + 1] != '?') ++count;
  }
  return count;
}

int LineOf(const std::vector<char>& text, size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// A value quoted for an error text: at most 32 bytes, control bytes shown as '?'.
std::string Quote(const char* text, size_t size) {
  std::string out = "\"";
  for (size_t i = 0; i < size && i < 32; ++i) out += static_cast<unsigned char>(text[i]) < 0x20 ? '?' : text[i];
  if (size > 32) out += "...";
  return out + "\"";
}

// As atoi reads a number: leading blanks and one sign, then decimal digits up to the first other character;
// text without digits is 0. The magnitude stops growing far past every range, so nothing overflows.
long long ReadAtoi(const char* text, size_t size) {
  const char* p = text;
  const char* end = text + size;
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  long long value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), 1000000000000LL);
  return negative ? -value : value;
}

// True when the text is safe as part of a file name: not empty, no separator, no control byte.
bool IsFileNamePart(const char* text, size_t size) {
  if (size == 0) return false;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

// A folder that stays inside the data folders: relative, with no ".." component.
bool IsSafeFolder(const std::string& folder) {
  if (!folder.empty() && (folder[0] == '/' || folder[0] == '\\')) return false;
  size_t part = 0;
  for (size_t i = 0; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/' || folder[i] == '\\') {
      if (i - part == 2 && folder[part] == '.' && folder[part + 1] == '.') return false;
      part = i + 1;
    }
  }
  return folder.find('\0') == std::string::npos;
}

class CImageReader {
 public:
  CImageReader(const std::string& file, int index, const rapidxml::xml_node<>* node)
      : prefix_(file + ": image " + std::to_string(index) + ": "), node_(node) {}

  // The element's text; false (error set) when it is missing.
  bool Text(const char* element, const char** text, size_t* size) {
    const rapidxml::xml_node<>* child = node_->first_node(element);
    if (child == nullptr) {
      error = prefix_ + "no \"" + element + "\" element";
      return false;
    }
    *text = child->value();
    *size = child->value_size();
    return true;
  }

  bool FileNamePart(const char* element, std::string* out) {
    const char* text;
    size_t size;
    if (!Text(element, &text, &size)) return false;
    if (!IsFileNamePart(text, size)) {
      error = prefix_ + "\"" + element + "\" " + Quote(text, size) +
              " is not a file name part (empty, or a separator or control character)";
      return false;
    }
    out->assign(text, size);
    return true;
  }

  // A value outside low..high is clamped into it and noted in `warnings`.
  bool Number(const char* element, int low, int high, int* out) {
    const char* text;
    size_t size;
    if (!Text(element, &text, &size)) return false;
    const long long value = ReadAtoi(text, size);
    *out = static_cast<int>(std::clamp<long long>(value, low, high));
    if (*out != value) {
      warnings.push_back(prefix_ + "\"" + element + "\" " + Quote(text, size) + " lies outside " + std::to_string(low) +
                         ".." + std::to_string(high) + "; " + std::to_string(*out) + " is taken");
    }
    return true;
  }

  const std::string& Prefix() const { return prefix_; }

  std::string error;
  std::vector<std::string> warnings;

 private:
  std::string prefix_;
  const rapidxml::xml_node<>* node_;
};

// One "image" element's graphic, its children read in the order of the format's table.
bool ReadGraphic(CImageReader& in, bool newFormat, const std::string& folderPath, stCharaGraphicSettings* g) {
  std::string name, ext;
  if (!in.FileNamePart("name", &name) || !in.FileNamePart("ext", &ext) || !in.Number("width", 1, kMaxSize, &g->width) ||
      !in.Number("height", 1, kMaxSize, &g->height) || !in.Number("center_x", kIntMin, kIntMax, &g->centerX) ||
      !in.Number("side_face_num", 1, kIntMax, &g->sideFaceNum) ||
      !in.Number("face_num", kIntMin, kIntMax, &g->faceNum)) {
    return false;
  }
  if (!newFormat) {
    g->image = folderPath + name + "." + ext;
    return true;
  }
  // Drawn as given, off the canvas too; only a face cell of no size is refused.
  if (!in.Number("face_x", kIntMin, kIntMax, &g->faceX) || !in.Number("face_y", kIntMin, kIntMax, &g->faceY) ||
      !in.Number("face_width", 1, kIntMax, &g->faceWidth) || !in.Number("face_height", 1, kIntMax, &g->faceHeight)) {
    return false;
  }
  g->image = folderPath + name + "_template." + ext;
  g->faceImage = folderPath + name + "_face." + ext;
  g->canvasWidth = CanvasSize(g->width);
  g->canvasHeight = CanvasSize(g->height);
  return true;
}

Result Failure(std::string error) {
  Result r;
  r.error = std::move(error);
  return r;
}

Result TooLarge(const std::string& file, size_t size) {
  return Failure(file + ": " + std::to_string(size) + " bytes, more than the " + std::to_string(kMaxFileBytes) +
                 " a description file may have");
}

}  // namespace

std::string FolderPath(const std::string& folder) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder;
  return folder + "/";
}

bool IsPlainCharaName(const std::string& name) {
  if (name.empty() || name.size() > static_cast<size_t>(kMaxNameBytes)) return false;
  if (name[0] >= '0' && name[0] <= '9') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  for (const char* keyword : kLuaKeywords) {
    if (name == keyword) return false;
  }
  return true;
}

bool IsReservedCharaName(const std::string& name, const std::vector<std::string>& globals) {
  return std::find(globals.begin(), globals.end(), name) != globals.end();
}

int CanvasSize(int value) {
  int size = 1;
  while (size < value) size *= 2;
  return size;
}

Result Parse(const std::string& name, const std::string& displayName, const std::string& folderPath,
             const std::string& file, bool newFormat, const void* data, size_t size) {
  if (size > kMaxFileBytes) return TooLarge(file, size);
  try {
    const char* bytes = static_cast<const char*>(data);
    // rapidxml itself skips a UTF-8 byte-order mark at the start.
    const std::vector<char> original(bytes, bytes + size);
    if (CountElementStarts(original) > static_cast<size_t>(kMaxElements)) {
      return Failure(file + ": more than " + std::to_string(kMaxElements) + " elements");
    }
    // rapidxml parses in place and needs the terminating zero.
    std::vector<char> text(original);
    text.push_back('\0');
    rapidxml::xml_document<> doc;
    try {
      doc.parse<0>(text.data());
    } catch (const rapidxml::parse_error& e) {
      const size_t at = static_cast<size_t>(e.where<char>() - text.data());
      return Failure(file + ": XML error on line " + std::to_string(LineOf(original, at)) + ": " + e.what());
    }
    const rapidxml::xml_node<>* talk = doc.first_node("talk");
    if (talk == nullptr) return Failure(file + ": no root element \"talk\"");

    Result r;
    r.chara.name = name;
    r.chara.displayName = "<tume>" + displayName + "</tume>";
    r.chara.newFormat = newFormat;
    r.chara.file = file;
    int faces = 0;
    int index = 1;
    long long canvasPixels = 0;
    for (const rapidxml::xml_node<>* node = talk->first_node("image"); node != nullptr; node = node->next_sibling()) {
      // Only elements are graphics; stray text between them is not.
      if (node->type() != rapidxml::node_element) continue;
      if (index > kMaxGraphics) return Failure(file + ": more than " + std::to_string(kMaxGraphics) + " images");
      CImageReader in(file, index++, node);
      stCharaGraphicSettings g;
      const bool read = ReadGraphic(in, newFormat, folderPath, &g);
      r.warnings.insert(r.warnings.end(), in.warnings.begin(), in.warnings.end());
      if (!read) return Failure(in.error);
      canvasPixels += static_cast<long long>(g.canvasWidth) * g.canvasHeight;
      if (canvasPixels > kMaxCanvasPixels) {
        return Failure(file + ": the canvases up to image " + std::to_string(index - 1) + " need " +
                       std::to_string(canvasPixels) + " pixels, more than the " + std::to_string(kMaxCanvasPixels) +
                       " a character may have");
      }
      // Face numbers are ints: a count that would carry the numbering past them is cut to end there.
      const long long next = static_cast<long long>(faces) + g.faceNum;
      if (next > kIntMax || next < kIntMin) {
        const int cut = static_cast<int>(std::clamp<long long>(next, kIntMin, kIntMax) - faces);
        r.warnings.push_back(in.Prefix() + "\"face_num\" " + std::to_string(g.faceNum) + " numbers faces past " +
                             std::to_string(next > kIntMax ? kIntMax : kIntMin) + "; " + std::to_string(cut) +
                             " is taken");
        g.faceNum = cut;
      }
      g.firstFace = faces;
      faces += g.faceNum;
      r.chara.graphics.push_back(std::move(g));
    }
    r.ok = true;
    return r;
  } catch (const std::bad_alloc&) {
    return Failure(file + ": out of memory");
  }
}

Result Read(const std::string& name, const std::string& displayName, const std::string& folder,
            const std::vector<std::string>& reservedGlobals) {
  if (!IsPlainCharaName(name)) {
    return Failure("character name " + Quote(name.data(), name.size()) +
                   " is not a plain identifier (letters, digits and \"_\", not a Lua keyword, at most " +
                   std::to_string(kMaxNameBytes) + " bytes)");
  }
  if (IsReservedCharaName(name, reservedGlobals)) {
    return Failure("character name \"" + name + "\" is taken by a script global");
  }
  if (!IsSafeFolder(folder)) {
    return Failure("character folder " + Quote(folder.data(), folder.size()) + " lies outside the data folders");
  }
  const std::string folderPath = FolderPath(folder);
  bool newFormat = true;
  std::string file = folderPath + "setting.xml";
  VeskFile::stFileData* handle = VeskFile::FileOpen(file.c_str(), true);
  if (handle == nullptr) {
    const std::string oldFile = folderPath + "old_setting.xml";
    handle = VeskFile::FileOpen(oldFile.c_str(), true);
    if (handle == nullptr) return Failure("neither " + file + " nor " + oldFile + " can be opened");
    newFormat = false;
    file = oldFile;
  }
  const uint32_t size = VeskFile::FileGetSize(handle);
  if (size > kMaxFileBytes) {
    VeskFile::FileClose(handle);
    return TooLarge(file, size);
  }
  std::vector<char> bytes(size);
  const uint32_t got = size > 0 ? VeskFile::FileRead(handle, size, bytes.data()) : 0;
  VeskFile::FileClose(handle);
  if (got != size) {
    return Failure(file + ": read " + std::to_string(got) + " of " + std::to_string(size) + " bytes");
  }
  return Parse(name, displayName, folderPath, file, newFormat, bytes.data(), bytes.size());
}

}  // namespace CharaSettings

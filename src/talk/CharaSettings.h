#pragma once
// The talk characters' description files: the part of `regChara` that reads a character's folder and
// yields what the layer needs to build its record, without touching textures or scripts.
//
// Files, with F = the folder plus "/" unless it is empty or already ends in "/" or "\":
//   F + "setting.xml"      new format: per "image", a body F + N + "_template." + E and a face sheet
//                          F + N + "_face." + E of face cells, each framed by a 1-pixel border
//   F + "old_setting.xml"  old format, read only when the first cannot be opened: per "image", one sheet
//                          F + N + "." + E of borderless cells
// XML: an optional UTF-8 byte-order mark, root "talk"; the first child "image" and every element after it
// under "talk" (whatever its name) is one graphic, whose values are the texts of its child elements:
//   name, ext                       non-empty, no separators or control characters
//   width, height                   1..4096 (new: the body; old: one cell); the canvas is made of them
//   center_x                        any
//   side_face_num                   1 or more (the portrait builder divides by it)
//   face_num                        any; faces past the ints are not numbered
//   face_x, face_y                  new only: any (a face may lie partly or wholly off the body)
//   face_width, face_height         new only: 1 or more
// Numbers are read as atoi reads them (blanks, a sign, digits up to the first other character; no digits
// is 0), as the files written for the game expect, and taken as they stand: only a value that would make
// a fault is clamped (a size below 1, a body past the canvases' cap, no face a row, a number beyond the
// ints), with a warning; the character is still registered. Faces are numbered across the graphics in
// file order. A file
// of no "image" element is a character without graphics, which is valid. At most kMaxGraphics graphics,
// and new-format canvases of at most kMaxCanvasPixels pixels together. Refused: a missing element, a name
// or extension that is no file name part, a character name that is not a plain identifier or is one of the
// reserved globals, a folder that is absolute or has a ".." part, a file over kMaxFileBytes or of more than
// kMaxElements elements. A "setting.xml" that is broken is an error: "old_setting.xml" does not stand in.
//
// How the layer (BasicADVLayer::RegisterChara) uses it: Read (name, display name, folder, the names its
// script API puts in the Lua globals); it logs every warning. On an error it logs Result::error and
// registers nothing, and no global is set. Otherwise, for each graphic in order: FindImage (image), and for the new format
// FindImage (faceImage) and a canvas of canvasWidth x canvasHeight (VeskTexture::CreateRenderTarget,
// format code 9) with composed face -1; it then stores the record (name, displayName, newFormat, graphics)
// under the name and sets the global of that name to the name. Since every check comes before the first
// image is loaded, a refused character leaves nothing in the image cache.
#include <cstddef>
#include <string>
#include <vector>

struct stCharaGraphicSettings {
  std::string image;      // new: the body ("template"); old: the whole sheet
  std::string faceImage;  // new: the face sheet; old: empty
  int width = 0;          // new: the body; old: one cell
  int height = 0;
  int centerX = 0;
  int sideFaceNum = 0;
  int faceNum = 0;
  int firstFace = 0;  // the face numbers of the graphics before this one
  // New format only (0 in the old one).
  int faceX = 0;
  int faceY = 0;
  int faceWidth = 0;
  int faceHeight = 0;
  int canvasWidth = 0;  // width and height each rounded up to a power of two
  int canvasHeight = 0;
};

struct stCharaSettings {
  std::string name;
  std::string displayName;  // "<tume>" + display name + "</tume>"
  bool newFormat = true;    // read from "setting.xml" (false: "old_setting.xml")
  std::string file;         // the description file read
  std::vector<stCharaGraphicSettings> graphics;
};

namespace CharaSettings {

constexpr size_t kMaxFileBytes = 1 << 20;
constexpr int kMaxNameBytes = 64;
constexpr int kMaxSize = 4096;
constexpr int kMaxGraphics = 64;
// The canvases of one character together (four of the largest): each is a render target the layer makes.
constexpr long long kMaxCanvasPixels = 4LL * 4096 * 4096;
// Far more than the 64 images of 12 elements each need; rapidxml descends by recursion, so this also
// bounds its depth.
constexpr int kMaxElements = 4096;

struct Result {
  bool ok = false;
  std::string error;  // names the file (or the name or folder refused) and what is wrong
  // Values clamped into their ranges, each naming the file, the image, the element and the value taken.
  std::vector<std::string> warnings;
  stCharaSettings chara;
};

// The folder with its separator: "" stays "", "a" gives "a/", "a/" and "a\" stay as they are.
std::string FolderPath(const std::string& folder);
// A Lua name that a script can write as a global: letters, digits and "_", not starting with a digit,
// not a Lua keyword, at most kMaxNameBytes bytes.
bool IsPlainCharaName(const std::string& name);
// The name is one of the given script globals (case-sensitive, as Lua is).
bool IsReservedCharaName(const std::string& name, const std::vector<std::string>& globals);
// Smallest power of two not below the value (1 for values below 2).
int CanvasSize(int value);

// Refuses the name and folder first, then opens and reads the files through VeskFile.
Result Read(const std::string& name, const std::string& displayName, const std::string& folder,
            const std::vector<std::string>& reservedGlobals);
// The reading of one file's bytes (already opened as `file`, in the format given), for tests and fuzzing.
Result Parse(const std::string& name, const std::string& displayName, const std::string& folderPath,
             const std::string& file, bool newFormat, const void* data, size_t size);

}  // namespace CharaSettings

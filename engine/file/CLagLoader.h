#pragma once
// LAG archives: "LAG\0" (any case) in an 8-byte header, then entries until the end of the file, each
// a 32-byte header {name[16], width, height, pixel kind, data size} and its data. Pixel kinds:
// 0 = 16-bit words of four 4-bit channels, 1 = four 8-bit channels, 2 = four 16-bit channels,
// 3 = four floats (0.0 to 1.0); 4 to 7 = kinds 0 to 3 as a headerless LZSS stream.
//
// CLagLoader turns one entry into an in-memory DDS image with 8-bit channels (blue, green, red,
// alpha in memory) for the image loaders. It lives on the caller's stack for one load.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VeskFile {
struct stFileData;
}

// Where the bytes of a LAG archive come from (a file record of the file system, or memory).
class ILagSource {
 public:
  virtual ~ILagSource() = default;
  // Copies up to `count` bytes; returns how many were delivered.
  virtual size_t Read(void* out, size_t count) = 0;
  // Moves `count` bytes ahead; false (position unchanged) when that passes the end.
  virtual bool Skip(uint64_t count) = 0;
  virtual uint64_t Remaining() const = 0;
};

// An entry as its header gives it.
struct stLagEntry {
  char name[16] = {};
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t kind = 0;
  uint32_t dataSize = 0;
};

class CLagLoader {
 public:
  static constexpr size_t kDdsHeaderSize = 128;
  // Largest image accepted: the DDS header keeps 16 bits of each side, and no sheet of the engine
  // comes near 8192 x 8192 pixels.
  static constexpr uint32_t kMaxSide = 65535;
  static constexpr uint64_t kMaxPixels = uint64_t(8192) * 8192;

  CLagLoader() = default;
  CLagLoader(const CLagLoader&) = delete;
  CLagLoader& operator=(const CLagLoader&) = delete;

  // The 8-bit value v prepared for truncation to 5 (or 4) bits by ordered dithering at (x, y).
  virtual uint32_t Dither5(uint32_t v, uint32_t x, uint32_t y);
  virtual uint32_t Dither4(uint32_t v, uint32_t x, uint32_t y);
  // Converts width x height pixels between kinds, channel by channel. Kinds 4 to 7 convert as 0 to 3;
  // any other kind converts nothing. Float channels are clamped to 0.0 to 1.0 (NaN as 0) when they
  // become integers.
  virtual void ConvertPixels(uint32_t width, uint32_t height, uint32_t sourceKind, const void* source,
                             uint32_t targetKind, void* target);
  // Finds an entry of the archive (through the file system's search order; an archive inside a
  // PACK archive is read as stored) and reports its size, kind and, with a pixel buffer of
  // GetPixelBytes bytes, its pixels (expanded for kinds 4 to 7). Returns the pixel size in bytes,
  // 0 when the entry is missing, unreadable or too large.
  virtual uint32_t ReadEntry(const char* archive, const char* entry, uint32_t* width, uint32_t* height,
                             void* pixels, uint32_t* kind);
  // width x height x 2, 4, 8 or 16 for kinds 0/4, 1/5, 2/6, 3/7; 0 for other kinds and for images
  // beyond the limits above.
  virtual uint32_t GetPixelBytes(uint32_t width, uint32_t height, uint32_t kind);
  virtual bool IsCompressed(uint32_t kind);
  // Expands a headerless packed stream into exactly `size` bytes; false when the stream is short.
  virtual bool DecodeLZSS(const void* stream, size_t streamSize, void* out, size_t size);
  virtual ~CLagLoader();

  // Loads an entry (name compared without case) as a DDS image. nullptr on success, else the error
  // text: "Can't Load LAG File" or the out-of-memory text.
  virtual const char* Load(const char* archive, const char* entry);
  virtual void Free();
  virtual void GetData(const uint8_t** image, uint32_t* pitch);
  virtual void GetSize(uint32_t* width, uint32_t* height);
  virtual uint32_t GetImageSize();  // width x height x 4 + 128
  virtual const uint8_t* GetImage();
  // Writes a rectangle of the image into a locked surface of a 16- or 32-bit format (Direct3D format
  // numbers). False for other formats and for a rectangle outside the image.
  virtual bool CopyRectToSurface(uint32_t destX, uint32_t destY, uint32_t sourceX, uint32_t sourceY, uint32_t width,
                                 uint32_t height, void* bits, int32_t pitch, uint32_t format);
  virtual bool CopyToSurface(void* bits, int32_t pitch, uint32_t format);

  // The same load from any source (tests, fuzzing).
  const char* LoadFrom(ILagSource& source, const char* entry);
  const char* LoadFromMemory(const void* data, size_t size, const char* entry);

  // Checks the archive header and moves the source to the data of the named entry; false when it
  // is not there (or the archive ends or breaks before it).
  static bool FindEntry(ILagSource& source, const char* entry, stLagEntry* found);
  // Reads the found entry's pixels into `out` (GetPixelBytes bytes), expanding packed kinds.
  bool ReadPixels(ILagSource& source, const stLagEntry& entry, void* out);

 private:
  std::vector<uint8_t> image_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t pitch_ = 0;
};

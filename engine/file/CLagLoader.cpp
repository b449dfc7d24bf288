/*
 * Turns one entry of a LAG archive into a DDS image held in memory and copies that image into 16-
 * or 32-bit surfaces. Load and LoadFromMemory wrap their input in a source for LoadFrom, which
 * finds the entry, checks its sizes, reads the pixels, converts them to kind 1 and writes the
 * header. The source's position is shared state: FindEntry leaves it on the entry's data, where
 * ReadPixels starts, so that order is fixed. A failed load leaves no image behind. ReadEntry takes
 * the same route to raw pixels without touching the stored image.
 */
#include "engine/file/CLagLoader.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/file/Lzss.h"
#include "engine/file/VeskFile.h"
#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/image/PixelFormat.h"
#include "platform/os/ByteOrder.h"

namespace {

const char kCantLoad[] = "Can't Load LAG File";
const char kNoMemory[] = "メモリ確保に失敗 空きメモリが不足している可能性があります";

// Direct3D format numbers of the surfaces CopyRectToSurface writes.

const uint8_t kDither5[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};
// Indexed [y & 3][x & 3], so the pattern repeats every four pixels. Each offset stays below one
// step of the target depth: at most 7 for 5 bits (step 8), at most 14 for 4 bits (step 16).
const uint8_t kDither4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {2, 10, 0, 8}, {14, 6, 12, 4}};

uint8_t AsciiLower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c - 'A' + 'a') : c; }

// An entry's 16-byte name (terminated, or all 16 bytes used) against a wanted name, without case.
bool SameEntryName(const char (&stored)[16], const char* wanted) {
  // `wanted` is never read past its terminator: a 0 there either meets a stored 0 and matches, or
  // differs and ends the comparison.
  for (size_t i = 0; i < 16; ++i) {
    const uint8_t a = AsciiLower(static_cast<uint8_t>(stored[i]));
    const uint8_t b = AsciiLower(static_cast<uint8_t>(wanted[i]));
    if (a != b) return false;
    if (a == 0) return true;
  }
  // Sixteen bytes matched without a terminator, so the wanted name must end here too; a 17-letter
  // name with the same first 16 letters is refused.
  return wanted[16] == '\0';
}

// Channel depths: 0 = 4-bit, 1 = 8-bit, 2 = 16-bit, 3 = float.
const uint32_t kDepthMax[3] = {15, 255, 65535};
// Indexed by kind & 3: packed kind 5 expands to 4 bytes per pixel, as kind 1 does.
const uint32_t kBytesPerPixel[4] = {2, 4, 8, 16};

// Only the member that fits the depth carries the value; the other one is 0.
struct stChannel {
  uint32_t i;  // integer depths
  float f;     // float depth
};

stChannel ReadChannel(uint32_t depth, const uint8_t* px, int ch) {
  switch (depth) {
    case 0: {
      const uint32_t word = uint32_t(px[0]) | uint32_t(px[1]) << 8;
      // Channel 0 sits in the top four bits: of the word 0xF842, channel 0 is 0xF and channel 3 is
      // 2.
      return {(word >> (12 - 4 * ch)) & 0xF, 0.0f};
    }
    case 1: return {px[ch], 0.0f};
    case 2: return {uint32_t(px[2 * ch]) | uint32_t(px[2 * ch + 1]) << 8, 0.0f};
    default: {
      float f;
      // Copied bytewise because the pixel data need not be aligned for a float.
      std::memcpy(&f, px + 4 * ch, 4);
      return {0, f};
    }
  }
}

// Stores one channel and leaves the others alone. At depth 0 that means rewriting four bits of a
// shared word, so the calls for channels 0 to 3 together replace whatever the target held before.
void WriteChannel(uint32_t depth, uint8_t* px, int ch, stChannel v) {
  switch (depth) {
    case 0: {
      uint32_t word = uint32_t(px[0]) | uint32_t(px[1]) << 8;
      const int shift = 12 - 4 * ch;
      word = (word & ~(0xFu << shift)) | (v.i & 0xF) << shift;
      px[0] = static_cast<uint8_t>(word);
      px[1] = static_cast<uint8_t>(word >> 8);
      break;
    }
    case 1: px[ch] = static_cast<uint8_t>(v.i); break;
    case 2:
      px[2 * ch] = static_cast<uint8_t>(v.i);
      px[2 * ch + 1] = static_cast<uint8_t>(v.i >> 8);
      break;
    default: std::memcpy(px + 4 * ch, &v.f, 4); break;
  }
}

// Widening is exact and maps full scale to full scale; narrowing rounds down. An 8-bit 200 becomes
// 200 * 15 / 255 = 11 in 4 bits, and a float 0.5 becomes 127 in 8 bits.
stChannel ConvertChannel(uint32_t from, uint32_t to, stChannel v) {
  if (from == to) return v;
  if (from == 3) {
    float f = v.f;
    // Written as a negated test because NaN fails every comparison; `f < 0.0f` would let it
    // through to the integer cast, which is undefined for it.
    if (!(f >= 0.0f)) f = 0.0f;  // NaN too
    if (f > 1.0f) f = 1.0f;
    return {static_cast<uint32_t>(f * static_cast<float>(kDepthMax[to])), 0.0f};
  }
  if (to == 3) return {0, static_cast<float>(v.i) / static_cast<float>(kDepthMax[from])};
  if (to > from) {
    // Ratios of the full scales: 15 * 17 = 255, 15 * 4369 = 65535, 255 * 257 = 65535. The zeros
    // belong to narrowing pairs, which do not reach this table.
    static const uint32_t kWiden[3][3] = {{1, 17, 4369}, {0, 1, 257}, {0, 0, 1}};
    return {v.i * kWiden[from][to], 0.0f};
  }
  return {static_cast<uint32_t>(uint64_t(v.i) * kDepthMax[to] / kDepthMax[from]), 0.0f};
}

// A file record of the file system as a LAG source.
class CFileLagSource : public ILagSource {
 public:
  // Borrows the record; whoever opened it closes it after the last read.
  explicit CFileLagSource(VeskFile::stFileData* file) : file_(file) {}
  size_t Read(void* out, size_t count) override {
    // FileRead counts in 32 bits. A larger request is capped instead of wrapping to a small
    // number, and the caller sees a short read.
    return VeskFile::FileRead(file_, static_cast<uint32_t>(count > UINT32_MAX ? UINT32_MAX : count), out);
  }
  bool Skip(uint64_t count) override {
    if (count > Remaining()) return false;
    return VeskFile::FileSeek(file_, static_cast<int64_t>(count), 0);
  }
  uint64_t Remaining() const override {
    // Positions count from the start of the opened file, so the end includes dataStart: an entry
    // at 1000 of 200 bytes, read up to 1150, has 50 left. The sum is made in 64 bits so that it
    // cannot wrap.
    const uint64_t end = uint64_t(file_->dataStart) + file_->dataSize;
    return file_->position < end ? end - file_->position : 0;
  }

 private:
  VeskFile::stFileData* file_;
};

class CMemoryLagSource : public ILagSource {
 public:
  // Borrows the memory, which must outlive the source. Read and Skip keep pos_ at or below size_,
  // so the subtraction in Remaining cannot wrap.
  CMemoryLagSource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  size_t Read(void* out, size_t count) override {
    const size_t n = count < size_ - pos_ ? count : size_ - pos_;
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  bool Skip(uint64_t count) override {
    if (count > Remaining()) return false;
    pos_ += static_cast<size_t>(count);
    return true;
  }
  uint64_t Remaining() const override { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Closes a file record on every path.
struct stRecordCloser {
  VeskFile::stFileData* file;
  ~stRecordCloser() { VeskFile::FileClose(file); }
};

}  // namespace

CLagLoader::~CLagLoader() { Free(); }

// Scaling first makes room for the offset: 255 becomes 248, and 248 + 7 is still 255. A value of
// 100 becomes 97 and spreads over 97 to 104, so one pixel in eight reaches the next 5-bit step.
uint32_t CLagLoader::Dither5(uint32_t v, uint32_t x, uint32_t y) { return (v * 249 >> 8) + kDither5[y & 3][x & 3]; }
// The same with a wider step: 255 becomes 241, and 241 + 14 = 255.
uint32_t CLagLoader::Dither4(uint32_t v, uint32_t x, uint32_t y) { return (v * 242 >> 8) + kDither4[y & 3][x & 3]; }

bool CLagLoader::IsCompressed(uint32_t kind) { return kind >= 4 && kind <= 7; }

// An image with a zero side also gives 0, which callers treat as unreadable. The limits keep the
// largest result at 8192 * 8192 * 16 = 2^30, so the 32-bit return value holds it.
uint32_t CLagLoader::GetPixelBytes(uint32_t width, uint32_t height, uint32_t kind) {
  if (kind > 7 || width > kMaxSide || height > kMaxSide) return 0;
  const uint64_t pixels = uint64_t(width) * height;
  if (pixels > kMaxPixels) return 0;
  return static_cast<uint32_t>(pixels * kBytesPerPixel[kind & 3]);
}

bool CLagLoader::DecodeLZSS(const void* stream, size_t streamSize, void* out, size_t size) {
  return VeskFile::ExpandLzssStream(stream, streamSize, out, size);
}

// Trusts the caller for the buffer sizes. Buffers may overlap only when both depths are equal;
// otherwise they must be separate, since a written channel could destroy source channels not yet
// read.
void CLagLoader::ConvertPixels(uint32_t width, uint32_t height, uint32_t sourceKind, const void* source,
                               uint32_t targetKind, void* target) {
  if (sourceKind > 7 || targetKind > 7 || !source || !target) return;
  const uint32_t from = sourceKind & 3, to = targetKind & 3;
  const uint64_t count = uint64_t(width) * height;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* t = static_cast<uint8_t*>(target);
  if (from == to) {
    std::memmove(t, s, static_cast<size_t>(count * kBytesPerPixel[from]));
    return;
  }
  for (uint64_t p = 0; p < count; ++p) {
    const uint8_t* sp = s + p * kBytesPerPixel[from];
    uint8_t* tp = t + p * kBytesPerPixel[to];
    for (int ch = 0; ch < 4; ++ch) WriteChannel(to, tp, ch, ConvertChannel(from, to, ReadChannel(from, sp, ch)));
  }
}

// Walks the entries from the archive's start, so the source must be fresh. The first entry of a
// name wins; later duplicates are not reached.
bool CLagLoader::FindEntry(ILagSource& source, const char* entry, stLagEntry* found) {
  if (!entry) return false;
  uint8_t header[8] = {};
  if (source.Read(header, sizeof header) != sizeof header) return false;
  if (AsciiLower(header[0]) != 'l' || AsciiLower(header[1]) != 'a' || AsciiLower(header[2]) != 'g' || header[3] != 0)
    return false;
  for (;;) {
    uint8_t raw[32] = {};
    if (source.Read(raw, sizeof raw) != sizeof raw) return false;  // the end, or a header cut short
    stLagEntry e;
    std::memcpy(e.name, raw, 16);
    e.width = LoadLe32(raw + 16);
    e.height = LoadLe32(raw + 20);
    e.kind = LoadLe32(raw + 24);
    e.dataSize = LoadLe32(raw + 28);
    if (SameEntryName(e.name, entry)) {
      *found = e;
      return true;
    }
    // Sizes are unsigned: a skip past the end ends the scan instead of stepping backwards.
    if (!source.Skip(e.dataSize)) return false;
  }
}

// Needs the source exactly where FindEntry left it. On failure `out` may already be partly
// written.
bool CLagLoader::ReadPixels(ILagSource& source, const stLagEntry& entry, void* out) {
  const uint32_t bytes = GetPixelBytes(entry.width, entry.height, entry.kind);
  if (bytes == 0 || !out) return false;
  if (!IsCompressed(entry.kind)) {
    // The pixels must lie inside the entry's own data.
    if (entry.dataSize < bytes) return false;
    return source.Read(out, bytes) == bytes;
  }
  // Both numbers come from the file, so they are checked before a buffer is sized from them: the
  // data must fit in what is left of the source, and must be able to expand to the pixel size.
  if (entry.dataSize > source.Remaining() || bytes > VeskFile::LzssMaxExpandedSize(entry.dataSize)) return false;
  std::vector<uint8_t> packed(entry.dataSize);
  if (source.Read(packed.data(), packed.size()) != packed.size()) return false;
  return DecodeLZSS(packed.data(), packed.size(), out, bytes);
}

uint32_t CLagLoader::ReadEntry(const char* archive, const char* entry, uint32_t* width, uint32_t* height,
                               void* pixels, uint32_t* kind) {
  VeskFile::stFileData* file = VeskFile::FileOpen(archive, true);
  if (!file) return 0;
  stRecordCloser closer{file};
  CFileLagSource source(file);
  stLagEntry e;
  if (!FindEntry(source, entry, &e)) return 0;
  // Size and kind are reported before the pixels are judged, so they are set even when 0 is
  // returned for an oversized image or failed read. A call without a buffer serves to learn the
  // size for a second one.
  if (width) *width = e.width;
  if (height) *height = e.height;
  if (kind) *kind = e.kind;
  const uint32_t bytes = GetPixelBytes(e.width, e.height, e.kind);
  if (bytes != 0 && pixels && !ReadPixels(source, e, pixels)) return 0;
  return bytes;
}

const char* CLagLoader::LoadFrom(ILagSource& source, const char* entry) {
  Free();
  if (!entry) return kCantLoad;
  // Entry names are looked up in small letters (the comparison ignores case anyway).
  char wanted[17] = {};
  // The 17th byte stays 0, so the copy is terminated even for a name of 16 letters or more.
  for (size_t i = 0; i < 16 && entry[i]; ++i) wanted[i] = static_cast<char>(AsciiLower(static_cast<uint8_t>(entry[i])));
  if (std::strlen(entry) > 16) return kCantLoad;  // no 16-byte name can match it

  stLagEntry e;
  if (!FindEntry(source, wanted, &e)) return kCantLoad;
  const uint32_t bytes = GetPixelBytes(e.width, e.height, e.kind);
  if (bytes == 0) return kCantLoad;
  // The data must be there before anything is allocated for it.
  const uint64_t stored = IsCompressed(e.kind) ? e.dataSize : bytes;
  if (stored > source.Remaining()) return kCantLoad;
  // ReadPixels tests this again, but by then the pixel buffer, up to 2^30 bytes, would already be
  // allocated.
  if (IsCompressed(e.kind) && bytes > VeskFile::LzssMaxExpandedSize(e.dataSize)) return kCantLoad;
  try {
    std::vector<uint8_t> pixels(bytes);
    if (!ReadPixels(source, e, pixels.data())) return kCantLoad;
    std::vector<uint8_t> image(kDdsHeaderSize + size_t(e.width) * e.height * 4, 0);
    ConvertPixels(e.width, e.height, e.kind, pixels.data(), 1, image.data() + kDdsHeaderSize);
    uint8_t* h = image.data();
    std::memcpy(h, "DDS ", 4);
    // Offsets count from the start of the image, magic included. Header fields not stored here
    // keep the 0 of the vector's fill.
    StoreLe32(h + 4, 124);
    StoreLe32(h + 8, 0x1007);
    // The mask drops nothing, as GetPixelBytes has refused sides above 65535.
    StoreLe32(h + 12, e.height & 0xFFFF);
    StoreLe32(h + 16, e.width & 0xFFFF);
    StoreLe32(h + 76, 32);
    StoreLe32(h + 80, 0x41);
    StoreLe32(h + 88, 32);
    // The masks apply to a little-endian word: red at 0x00FF0000 is the third byte, where
    // CopyRectToSurface reads it.
    StoreLe32(h + 92, 0x00FF0000);
    StoreLe32(h + 96, 0x0000FF00);
    StoreLe32(h + 100, 0x000000FF);
    StoreLe32(h + 104, 0xFF000000);
    // Swapped in only when complete; an earlier failure leaves the loader empty.
    image_.swap(image);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  width_ = e.width;
  height_ = e.height;
  pitch_ = e.width * 4;
  return nullptr;
}

const char* CLagLoader::Load(const char* archive, const char* entry) {
  // Freed before opening, so a missing archive drops the previous image too.
  Free();
  VeskFile::stFileData* file = VeskFile::FileOpen(archive, true);
  if (!file) return kCantLoad;
  stRecordCloser closer{file};
  CFileLagSource source(file);
  return LoadFrom(source, entry);
}

// Null data counts as empty and ends in the load error. The memory is needed only during the call,
// as the image is a converted copy.
const char* CLagLoader::LoadFromMemory(const void* data, size_t size, const char* entry) {
  CMemoryLagSource source(data, data ? size : 0);
  return LoadFrom(source, entry);
}

void CLagLoader::Free() {
  // Swapping with a temporary gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(image_);
  width_ = height_ = pitch_ = 0;
}

// The pointer starts at the DDS header, while the pitch describes the pixel rows after it. It
// holds until the next load, Free or the loader's end.
void CLagLoader::GetData(const uint8_t** image, uint32_t* pitch) {
  if (image) *image = image_.empty() ? nullptr : image_.data();
  if (pitch) *pitch = pitch_;
}

void CLagLoader::GetSize(uint32_t* width, uint32_t* height) {
  if (width) *width = width_;
  if (height) *height = height_;
}

// Gives 128 when nothing is loaded, so GetImage is the test for an image.
uint32_t CLagLoader::GetImageSize() { return width_ * height_ * 4 + static_cast<uint32_t>(kDdsHeaderSize); }

const uint8_t* CLagLoader::GetImage() { return image_.empty() ? nullptr : image_.data(); }

// Only the source rectangle is checked; the caller must make sure that the destination rectangle
// lies inside the surface.
bool CLagLoader::CopyRectToSurface(uint32_t destX, uint32_t destY, uint32_t sourceX, uint32_t sourceY, uint32_t width,
                                   uint32_t height, void* bits, int32_t pitch, uint32_t format) {
  if (image_.empty() || !bits) return false;
  // Added in 64 bits: a sourceX of 0xFFFFFFFF with width 1 would wrap to 0 and pass.
  if (uint64_t(sourceX) + width > width_ || uint64_t(sourceY) + height > height_) return false;
  if (!gpuimage::CanPack(format)) return false;
  const bool is32 = format == Gpu::FmtA8R8G8B8 || format == Gpu::FmtX8R8G8B8;
  const uint8_t* pixels = image_.data() + kDdsHeaderSize;
  for (uint32_t y = 0; y < height; ++y) {
    // The signed 64-bit product lets a negative pitch step backwards through memory.
    uint8_t* row = static_cast<uint8_t*>(bits) + int64_t(destY + y) * pitch;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* px = pixels + (size_t(sourceY + y) * width_ + sourceX + x) * 4;
      const uint32_t b = px[0], g = px[1], r = px[2], a = px[3];
      if (is32) {
        std::memcpy(row + size_t(destX + x) * 4, px, 4);
        continue;
      }
      // Dithered to the depth of the format's channels, then packed; alpha keeps its one bit undithered.
      const bool four = format == Gpu::FmtA4R4G4B4 || format == Gpu::FmtX4R4G4B4;
      // x and y count from the rectangle's corner, so the dither pattern starts afresh with each
      // copied rectangle.
      const auto d = [&](uint32_t c) { return four ? Dither4(c, x, y) : Dither5(c, x, y); };
      // Dithered values stay at or below 255, so no channel carries into its neighbour.
      const uint32_t argb = (four ? d(a) : a) << 24 | d(r) << 16 | d(g) << 8 | d(b);
      StoreLe16(row + size_t(destX + x) * 2, static_cast<uint16_t>(gpuimage::PackColor(argb, format)));
    }
  }
  return true;
}

bool CLagLoader::CopyToSurface(void* bits, int32_t pitch, uint32_t format) {
  return CopyRectToSurface(0, 0, 0, 0, width_, height_, bits, pitch, format);
}

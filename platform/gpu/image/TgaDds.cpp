/*
 * Decodes TGA files and uncompressed DDS files held in memory into top-down ARGB pixels. DecodeTga
 * and CheckTga both run ReadTga, whose pass argument decides whether it stops after the header and
 * colour map, walks the pixel data for errors, or stores the pixels as well. DecodeDds reads a
 * fixed header and extracts each channel through the masks given there. Sizes are checked against
 * the remaining data before pixel memory is taken, and a refusal returns false with a text in
 * error if the caller gave one.
 */
#include "platform/gpu/image/TgaDds.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/os/ByteOrder.h"

namespace gpuimage {
namespace {

bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// 5-bit channels widen as v * 255 / 31 (truncated), the common reading of 15/16-bit pixels.
uint32_t Widen5(uint32_t v) { return v * 255 / 31; }

// One stored TGA pixel (or colour-map entry) of `bits` bits to ARGB.
uint32_t TgaPixel(const uint8_t* p, int bits, bool useAlpha) {
  switch (bits) {
    case 8:
      return Argb(255, p[0], p[0], p[0]);
    case 15:
    case 16: {
      const uint32_t v = LoadLe16(p);
      // The top bit counts as alpha only in 16-bit pixels whose file declares alpha; otherwise the
      // pixel is opaque, even with that bit clear.
      const uint32_t a = (bits == 16 && useAlpha) ? ((v & 0x8000) ? 255 : 0) : 255;
      return Argb(a, Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31));
    }
    case 24:
      // Colour bytes are stored blue first.
      return Argb(255, p[2], p[1], p[0]);
    default:  // 32
      return Argb(useAlpha ? p[3] : 255, p[2], p[1], p[0]);
  }
}

}  // namespace

namespace {

// Info stops once the header, colour map and image size are accepted; Check goes on through the
// pixel data; Decode also fills image->argb.
enum class eTgaPass { Info, Check, Decode };

// Check walks the pixel data as Decode does, with every refusal Decode would give, but keeps nothing.
bool ReadTga(const uint8_t* data, size_t size, stImage* image, eTgaPass pass, std::string* error) {
  // The fixed header takes 18 bytes, so the field reads below stay inside the data.
  if (size < 18) return Fail(error, "TGA: file is too short");
  const uint8_t idLength = data[0], mapType = data[1], type = data[2];
  const uint16_t mapFirst = LoadLe16(data + 3), mapLength = LoadLe16(data + 5);
  const uint8_t mapBits = data[7];
  const uint16_t width = LoadLe16(data + 12), height = LoadLe16(data + 14);
  const uint8_t bits = data[16], descriptor = data[17];
  const uint8_t alphaBits = descriptor & 0x0F;
  // The low three bits pick the kind (1 colour-mapped, 2 true colour, 3 grey) and bit 3 marks
  // run-length packing: type 10 is 8 + 2, packed true colour.
  const int base = type & 7;
  const bool rle = (type & 8) != 0;

  // With no signature to test, these field checks are what turns away data of another kind. The
  // mask refuses types with stray high bits, such as 0x12, whose low bits alone would pass as true
  // colour.
  if (mapType > 1 || (base != 1 && base != 2 && base != 3) || (type & ~0x0B) != 0)
    return Fail(error, "TGA: not a TGA file or an unsupported image type");
  if (width == 0 || height == 0) return Fail(error, "TGA: empty image");
  bool bitsOk = false;
  if (base == 1) bitsOk = (bits == 8 && mapType == 1);
  if (base == 2) bitsOk = (bits == 15 || bits == 16 || bits == 24 || bits == 32);
  if (base == 3) bitsOk = (bits == 8 || bits == 16);
  if (!bitsOk) return Fail(error, "TGA: unsupported pixel depth for this image type");
  if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
    return Fail(error, "TGA: unsupported colour-map entry size");

  // Alpha is honoured when the descriptor says the pixels carry it.
  bool hasAlpha = false;
  if (base == 2) hasAlpha = (bits == 32 || bits == 16) && alphaBits > 0;
  // 16-bit grey is a grey byte followed by an alpha byte, so it has alpha whatever the descriptor
  // says.
  if (base == 3) hasAlpha = (bits == 16);
  if (base == 1) hasAlpha = (mapBits == 32 || mapBits == 16) && alphaBits > 0;
  // The info is filled before the remaining checks, so a later refusal leaves it set; Decode in
  // ImageDecoder.cpp clears it on failure.
  image->info.width = width;
  image->info.height = height;
  image->info.fileFormat = eImageFileFormat::Tga;
  image->info.hasAlpha = hasAlpha;

  size_t pos = 18 + static_cast<size_t>(idLength);
  std::vector<uint32_t> palette;
  // A true-colour or grey file may carry a map too. It is still read, since pos has to move past
  // it to reach the pixels.
  if (mapType == 1) {
    const size_t entryBytes = (mapBits + 7) / 8;
    const size_t mapBytes = entryBytes * mapLength;
    // pos is compared first because size - pos would wrap if the image ID ran past the end.
    if (pos > size || mapBytes > size - pos) return Fail(error, "TGA: colour map is truncated");
    // The table starts at index 0, so indexes below mapFirst are valid and give opaque black. With
    // mapFirst 16 and mapLength 240 it has 256 entries, the first 16 of them black.
    palette.assign(static_cast<size_t>(mapFirst) + mapLength, Argb(255, 0, 0, 0));
    for (size_t i = 0; i < mapLength; ++i)
      palette[mapFirst + i] = TgaPixel(data + pos + i * entryBytes, mapBits, hasAlpha);
    pos += mapBytes;
  }
  // Covers files without a colour map, where the ID length has not been checked yet. The size -
  // pos subtractions below depend on it.
  if (pos > size) return Fail(error, "TGA: header is truncated");
  if (width > kMaxImageSide || height > kMaxImageSide) return Fail(error, "TGA: image is too large");
  if (pass == eTgaPass::Info) return true;
  const bool keep = pass == eTgaPass::Decode;

  const size_t bytesPerPixel = (bits + 7) / 8;
  const size_t count = static_cast<size_t>(width) * height;
  // Refuse before allocating when the data cannot hold the image even fully run-length packed.
  const size_t minBytes = rle ? (count + 127) / 128 * (1 + bytesPerPixel) : count * bytesPerPixel;
  // A packet yields at most 128 pixels, so a packed 256 x 256 image at 24 bits needs at least 512
  // packets of 4 bytes, 2,048 bytes.
  if (minBytes > size - pos) return Fail(error, "TGA: pixel data is truncated");
  PixelBuffer pixels(keep ? count : 0);  // every pixel is written below, or the file is refused
  uint32_t scratch = 0;
  // Converts one stored pixel, returning false only for an index outside the palette. When nothing
  // is kept, *out is not written.
  auto convert = [&](const uint8_t* p, uint32_t* out) -> bool {
    if (!keep) return base != 1 || p[0] < palette.size();
    if (base == 1) {
      if (p[0] >= palette.size()) return false;
      *out = palette[p[0]];
    } else if (base == 3 && bits == 16) {
      *out = Argb(p[1], p[0], p[0], p[0]);
    } else {
      *out = TgaPixel(p, bits, hasAlpha);
    }
    return true;
  };

  size_t n = 0;
  if (rle && !keep && base != 1) {
    // Every stored value is a colour: only the packets can be wrong, so the check walks their headers alone
    // (font sheets are megabytes of short packets, checked at every start).
    while (n < count) {
      if (pos >= size) return Fail(error, "TGA: compressed data is truncated");
      const uint8_t header = data[pos++];
      // The low seven bits hold the run length less one and the top bit marks a repeat: 0x83 is
      // one stored pixel used four times, 0x03 is four stored pixels.
      const size_t run = (header & 0x7F) + 1u;
      // Runs may cross from one row into the next, but not go past the last pixel.
      if (run > count - n) return Fail(error, "TGA: compressed packet runs past the image");
      const size_t bytes = (header & 0x80) ? bytesPerPixel : run * bytesPerPixel;
      if (bytes > size - pos) return Fail(error, "TGA: compressed data is truncated");
      pos += bytes;
      n += run;
    }
    return true;
  }
  if (!rle) {
    if (count * bytesPerPixel > size - pos) return Fail(error, "TGA: pixel data is truncated");
    if (!keep && base != 1) return true;  // every stored value is a colour
    for (; n < count; ++n)
      if (!convert(data + pos + n * bytesPerPixel, keep ? &pixels[n] : &scratch))
        return Fail(error, "TGA: colour index out of range");
  } else {
    while (n < count) {
      if (pos >= size) return Fail(error, "TGA: compressed data is truncated");
      const uint8_t header = data[pos++];
      const size_t run = (header & 0x7F) + 1u;
      if (run > count - n) return Fail(error, "TGA: compressed packet runs past the image");
      if (header & 0x80) {
        if (bytesPerPixel > size - pos) return Fail(error, "TGA: compressed data is truncated");
        uint32_t value;
        if (!convert(data + pos, &value)) return Fail(error, "TGA: colour index out of range");
        pos += bytesPerPixel;
        // A repeated pixel is converted once and copied. In a check, value stays unset, so it must
        // not be read outside this test.
        if (keep) std::fill(pixels.begin() + n, pixels.begin() + n + run, value);
        n += run;
      } else {
        if (run * bytesPerPixel > size - pos) return Fail(error, "TGA: compressed data is truncated");
        if (!keep && base != 1) {
          pos += run * bytesPerPixel;
          n += run;
          continue;
        }
        for (size_t k = 0; k < run; ++k, pos += bytesPerPixel, ++n)
          if (!convert(data + pos, keep ? &pixels[n] : &scratch)) return Fail(error, "TGA: colour index out of range");
      }
    }
  }

  if (!keep) return true;

  // Stored bottom-up unless bit 5 is set; right-to-left when bit 4 is set. Turned in place: a second
  // image-sized buffer would only be zero-filled to be overwritten.
  const bool topDown = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
  // Swaps each row of the upper half with its mirror: with 5 rows, 0 and 4, then 1 and 3, while
  // row 2 stays.
  if (!topDown)
    for (size_t y = 0; y < height / 2u; ++y)
      std::swap_ranges(pixels.begin() + y * width, pixels.begin() + (y + 1) * width,
                       pixels.begin() + (height - 1 - y) * width);
  if (rightToLeft)
    for (size_t y = 0; y < height; ++y) std::reverse(pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
  // Hands the buffer over without copying the pixels.
  image->argb.swap(pixels);
  return true;
}

}  // namespace

bool DecodeTga(const uint8_t* data, size_t size, stImage* image, bool infoOnly, std::string* error) {
  return ReadTga(data, size, image, infoOnly ? eTgaPass::Info : eTgaPass::Decode, error);
}

bool CheckTga(const uint8_t* data, size_t size, std::string* error) {
  // Only receives the header fields and is dropped on return.
  stImage image;
  return ReadTga(data, size, &image, eTgaPass::Check, error);
}

namespace {

// Widens a masked channel to 8 bits (rounded); an empty mask reads as `absent`.
uint32_t Channel(uint32_t v, uint32_t mask, uint32_t absent) {
  // Must come before the loop below, which looks for the lowest set bit and would find none in an
  // empty mask.
  if (mask == 0) return absent;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint64_t max = mask >> shift;
  const uint64_t c = (v & mask) >> shift;
  // Adding half of max rounds to nearest: mask 0xF800 with value 0x8000 gives c = 16, max = 31, so
  // (4080 + 15) / 31 = 132. The 64-bit type keeps c * 255 from overflowing under wide masks.
  return static_cast<uint32_t>((c * 255 + max / 2) / max);
}

}  // namespace

bool DecodeDds(const uint8_t* data, size_t size, stImage* image, bool infoOnly, std::string* error) {
  constexpr size_t kHeader = 4 + 124;
  if (size < kHeader) return Fail(error, "DDS: file is too short");
  // Offsets from h count from after the 4-byte signature, which the caller has already matched.
  const uint8_t* h = data + 4;
  // Both structures store their own size: 124 for the header and 32 for the pixel format inside
  // it, at offset 72.
  if (LoadLe32(h) != 124 || LoadLe32(h + 72) != 32) return Fail(error, "DDS: bad header size");
  const uint32_t height = LoadLe32(h + 8), width = LoadLe32(h + 12);
  const uint32_t pfFlags = LoadLe32(h + 76), rgbBits = LoadLe32(h + 84);
  const uint32_t rMask = LoadLe32(h + 88), gMask = LoadLe32(h + 92), bMask = LoadLe32(h + 96),
                 aMaskRaw = LoadLe32(h + 100);
  constexpr uint32_t kAlphaPixels = 0x1, kFourCC = 0x4, kRgb = 0x40, kLuminance = 0x20000;
  if (pfFlags & kFourCC) return Fail(error, "DDS: compressed formats are not supported");
  if (!(pfFlags & (kRgb | kLuminance))) return Fail(error, "DDS: unsupported pixel format");
  if (rgbBits != 8 && rgbBits != 16 && rgbBits != 24 && rgbBits != 32) return Fail(error, "DDS: unsupported bit count");
  if (width == 0 || height == 0) return Fail(error, "DDS: empty image");
  if (width > kMaxImageSide || height > kMaxImageSide) return Fail(error, "DDS: image is too large");
  // The alpha mask counts only if the flag is set. Otherwise it becomes 0, and Channel then yields
  // 255 for every pixel.
  const uint32_t aMask = (pfFlags & kAlphaPixels) ? aMaskRaw : 0;
  image->info.width = width;
  image->info.height = height;
  image->info.fileFormat = eImageFileFormat::Dds;
  image->info.hasAlpha = aMask != 0;
  if (infoOnly) return true;

  const size_t bpp = rgbBits / 8;
  const uint64_t need = static_cast<uint64_t>(width) * height * bpp;
  // Rows are read with no padding between them, and data beyond the first width x height pixels is
  // ignored.
  if (need > size - kHeader) return Fail(error, "DDS: pixel data is truncated");
  const bool luminance = (pfFlags & kLuminance) != 0;
  image->argb.resize(static_cast<size_t>(width) * height);
  const uint8_t* p = data + kHeader;
  for (size_t i = 0; i < image->argb.size(); ++i, p += bpp) {
    uint32_t v = 0;
    // Building the value byte by byte, lowest first, handles 1 to 4 bytes a pixel without
    // depending on alignment or the host's byte order.
    for (size_t b = 0; b < bpp; ++b) v |= static_cast<uint32_t>(p[b]) << (8 * b);
    const uint32_t r = Channel(v, rMask, 0);
    // Luminance files describe their one channel by the red mask, so its value is repeated to make
    // grey.
    const uint32_t g = luminance ? r : Channel(v, gMask, 0);
    const uint32_t bl = luminance ? r : Channel(v, bMask, 0);
    image->argb[i] = Argb(Channel(v, aMask, 255), r, g, bl);
  }
  return true;
}

}  // namespace gpuimage

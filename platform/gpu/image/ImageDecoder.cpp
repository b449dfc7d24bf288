#include "platform/gpu/image/ImageDecoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/gpu/image/TgaDds.h"
#include "platform/os/ByteOrder.h"
#include "platform/os/Crc32.h"

namespace gpuimage {
namespace {

bool IsPng(const uint8_t* data, size_t size) { return size >= 8 && png_sig_cmp(data, 0, 8) == 0; }
bool IsDds(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

struct stPngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
  char message[160];
  char warning[160];  // the last warning: libpng warns of the cause before some errors
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<stPngSource*>(png_get_io_ptr(png));
  if (n > src->size - src->pos) png_error(png, "file is truncated");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

void PngError(png_structp png, png_const_charp message) {
  auto* src = static_cast<stPngSource*>(png_get_error_ptr(png));
  std::snprintf(src->message, sizeof src->message, "%s", message ? message : "error");
  std::longjmp(png_jmpbuf(png), 1);
}

void PngWarning(png_structp png, png_const_charp message) {
  auto* src = static_cast<stPngSource*>(png_get_error_ptr(png));
  std::snprintf(src->warning, sizeof src->warning, "%s", message ? message : "");
}

// libpng reports errors by longjmp, so this function holds no object with a destructor: the row table
// is malloc'ed and freed on both paths, and the pixels go straight into the caller's image (sized through
// a plain function pointer, so no copy of a whole picture is ever made).
using PixelAllocator = uint32_t* (*)(stImage* image, size_t count);

bool DecodePng(const uint8_t* data, size_t size, bool infoOnly, stImageInfo* info, stImage* out,
               PixelAllocator allocate, char* message, size_t messageSize) {
  stPngSource src{data, size, 0, {0}, {0}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, PngError, PngWarning);
  if (!png) {
    std::snprintf(message, messageSize, "out of memory");
    return false;
  }
  png_infop pinfo = png_create_info_struct(png);
  uint32_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (!pinfo || setjmp(png_jmpbuf(png))) {
    // Chosen before the destroy, which clears pinfo.
    if (!pinfo) {
      std::snprintf(message, messageSize, "PNG: out of memory");
    } else if (src.warning[0] != '\0') {
      std::snprintf(message, messageSize, "PNG: %s (%s)", src.message, src.warning);
    } else {
      std::snprintf(message, messageSize, "PNG: %s", src.message);
    }
    std::free(rows);
    png_destroy_read_struct(&png, pinfo ? &pinfo : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, PngRead);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, pinfo);

  const png_uint_32 width = png_get_image_width(png, pinfo);
  const png_uint_32 height = png_get_image_height(png, pinfo);
  const int depth = png_get_bit_depth(png, pinfo);
  const int colour = png_get_color_type(png, pinfo);
  const bool trns = png_get_valid(png, pinfo, PNG_INFO_tRNS) != 0;
  // Deflate packs at most 1,032 bytes into one, so a file too short for the rows it declares is
  // refused before their memory is taken.
  const uint64_t rowBytes = (uint64_t(width) * png_get_channels(png, pinfo) * uint64_t(depth) + 7) / 8 + 1;
  if (rowBytes * height / 1032 > size) {
    char tooShort[sizeof src.message];
    std::snprintf(tooShort, sizeof tooShort, "%zu bytes cannot hold a %u x %u image", size, unsigned(width),
                  unsigned(height));
    png_error(png, tooShort);
  }
  info->width = width;
  info->height = height;
  info->fileFormat = eImageFileFormat::Png;
  info->hasAlpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || trns;
  if (infoOnly) {
    png_destroy_read_struct(&png, &pinfo, nullptr);
    return true;
  }

  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!info->hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);  // B, G, R, A in memory: 0xAARRGGBB as a little-endian word
  png_set_interlace_handling(png);
  png_read_update_info(png, pinfo);
  if (png_get_rowbytes(png, pinfo) != static_cast<size_t>(width) * 4) png_error(png, "unexpected row layout");

  pixels = allocate(out, static_cast<size_t>(width) * height);
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!pixels || !rows) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(pixels + static_cast<size_t>(y) * width);
  png_read_image(png, rows);
  std::free(rows);
  png_destroy_read_struct(&png, &pinfo, nullptr);
  return true;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

uint32_t* AllocatePixels(stImage* image, size_t count) {
  try {
    image->argb.resize(count);
    return image->argb.data();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool Png(const uint8_t* data, size_t size, stImage* image, bool infoOnly, std::string* error) {
  char message[360];
  if (!DecodePng(data, size, infoOnly, &image->info, image, AllocatePixels, message, sizeof message))
    return Fail(error, message);
  return true;
}

bool Decode(const uint8_t* data, size_t size, stImage* image, bool infoOnly, std::string* error) {
  if (!data || size == 0) return Fail(error, "empty image data");
  image->argb.clear();
  image->info = stImageInfo{};
  bool ok;
  if (IsPng(data, size)) {
    ok = Png(data, size, image, infoOnly, error);
  } else if (IsDds(data, size)) {
    ok = DecodeDds(data, size, image, infoOnly, error);
  } else {
    ok = DecodeTga(data, size, image, infoOnly, error);  // TGA has no signature: tried last
  }
  if (!ok) {
    image->argb.clear();
    image->info = stImageInfo{};
  }
  return ok;
}

}  // namespace

bool ReadImageInfo(const uint8_t* data, size_t size, stImageInfo* info, std::string* error) {
  stImage image;
  if (!Decode(data, size, &image, true, error)) return false;
  *info = image.info;
  return true;
}

bool DecodeImage(const uint8_t* data, size_t size, stImage* image, std::string* error) {
  return Decode(data, size, image, false, error);
}

bool IsPngData(const uint8_t* data, size_t size) { return data && IsPng(data, size); }

bool CheckPngChunks(const uint8_t* data, size_t size, std::string* error) {
  if (!IsPngData(data, size)) return Fail(error, "not a PNG file");
  size_t at = 8;
  bool first = true, sawData = false;
  while (size - at >= 12) {
    const uint32_t length = LoadBe32(data + at);
    if (length > size - at - 12) return Fail(error, "PNG: a chunk runs past the end of the file");
    const uint8_t* type = data + at + 4;
    if (Crc32(type, size_t(length) + 4) != LoadBe32(type + 4 + length)) return Fail(error, "PNG: chunk CRC mismatch");
    const bool header = std::memcmp(type, "IHDR", 4) == 0;
    if (first != header) return Fail(error, "PNG: IHDR is not the first chunk");
    first = false;
    if (std::memcmp(type, "IDAT", 4) == 0) sawData = true;
    if (std::memcmp(type, "IEND", 4) == 0) {
      if (!sawData) return Fail(error, "PNG: no image data");
      return true;
    }
    at += size_t(length) + 12;
  }
  return Fail(error, "PNG: the file ends before IEND");
}

void ApplyColourKey(stImage* image, uint32_t colourKey) {
  if (colourKey == 0) return;
  for (uint32_t& p : image->argb)
    if (p == colourKey) p = 0;
}

PixelBuffer ResampleArea(const uint32_t* src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
  PixelBuffer out(static_cast<size_t>(dw) * dh);
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) {
    std::fill(out.begin(), out.end(), 0u);  // nothing to average: transparent black
    return out;
  }
  if (sw == dw && sh == dh) {
    std::memcpy(out.data(), src, out.size() * 4);
    return out;
  }
  // Source pixel i spans [i*d, (i+1)*d) and destination pixel x spans [x*s, (x+1)*s) on a common
  // axis of s*d units; their overlap is the weight, and each destination's weights sum to s.
  struct stTap {
    uint32_t first;
    std::vector<uint32_t> weights;
  };
  auto taps = [](uint32_t s, uint32_t d) {
    std::vector<stTap> t(d);
    for (uint32_t x = 0; x < d; ++x) {
      const uint64_t lo = static_cast<uint64_t>(x) * s, hi = lo + s;
      const uint32_t first = static_cast<uint32_t>(lo / d);
      const uint32_t last = static_cast<uint32_t>((hi - 1) / d);
      t[x].first = first;
      for (uint32_t i = first; i <= last; ++i) {
        const uint64_t a = std::max<uint64_t>(lo, static_cast<uint64_t>(i) * d);
        const uint64_t b = std::min<uint64_t>(hi, static_cast<uint64_t>(i + 1) * d);
        t[x].weights.push_back(static_cast<uint32_t>(b - a));
      }
    }
    return t;
  };
  const std::vector<stTap> tx = taps(sw, dw), ty = taps(sh, dh);
  // Horizontal pass keeps the unnormalised sums (at most 255 * sw per channel). Destination rows take
  // source rows in order, so only a window of them is kept: a ring of as many rows as one destination
  // row spans (the whole pass was 16 bytes a pixel, tens of megabytes for a large picture).
  size_t window = 1;
  for (const stTap& t : ty) window = std::max(window, t.weights.size());
  std::vector<uint32_t> rows(window * dw * 4);
  uint32_t made = 0;  // source rows summed so far
  auto sumRow = [&](uint32_t y) {
    const uint32_t* line = src + static_cast<size_t>(y) * sw;
    uint32_t* o = &rows[(y % window) * dw * 4];
    for (uint32_t x = 0; x < dw; ++x) {
      uint64_t c[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < tx[x].weights.size(); ++k) {
        const uint32_t p = line[tx[x].first + k];
        const uint64_t w = tx[x].weights[k];
        for (int ch = 0; ch < 4; ++ch) c[ch] += w * ((p >> (8 * ch)) & 0xFF);
      }
      for (int ch = 0; ch < 4; ++ch) o[x * 4 + ch] = static_cast<uint32_t>(c[ch]);
    }
  };
  const uint64_t norm = static_cast<uint64_t>(sw) * sh;  // the weights of one destination pixel sum to this
  for (uint32_t y = 0; y < dh; ++y) {
    const uint32_t last = ty[y].first + static_cast<uint32_t>(ty[y].weights.size());
    for (; made < last; ++made) sumRow(made);
    for (uint32_t x = 0; x < dw; ++x) {
      uint64_t c[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < ty[y].weights.size(); ++k) {
        const uint32_t* r = &rows[(((ty[y].first + k) % window) * dw + x) * 4];
        const uint64_t w = ty[y].weights[k];
        for (int ch = 0; ch < 4; ++ch) c[ch] += w * r[ch];
      }
      uint32_t p = 0;
      for (int ch = 0; ch < 4; ++ch) p |= static_cast<uint32_t>((c[ch] + norm / 2) / norm) << (8 * ch);
      out[static_cast<size_t>(y) * dw + x] = p;
    }
  }
  return out;
}

bool IsDeferrableImage(const uint8_t* data, size_t size) {
  // TGA has no signature: it is what is neither of the others, as in Decode.
  return data && size != 0 && !IsDds(data, size);
}

bool CheckDeferredImage(const uint8_t* data, size_t size, std::string* error) {
  if (!IsDeferrableImage(data, size)) return Fail(error, "not a PNG or TGA file");
  return IsPng(data, size) ? CheckPngChunks(data, size, error) : CheckTga(data, size, error);
}

}  // namespace gpuimage

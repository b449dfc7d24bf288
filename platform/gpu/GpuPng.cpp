#include "platform/gpu/GpuPng.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/gpu/IGpuDevice.h"

namespace {
void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Writes `bytes` as the whole of `path`; 0 or the errno of the step that failed. A plain file written in part
// is removed (a device such as /dev/full is left alone).
int WriteWhole(const std::string& path, const uint8_t* bytes, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int err = 0;
  for (size_t done = 0; done < size && err == 0;) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  struct stat st {};
  const bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (close(fd) != 0 && err == 0) err = errno;
  if (err != 0 && plain) unlink(path.c_str());
  return err;
}
}  // namespace

namespace GpuPng {

bool Write(const std::string& path, const uint32_t* argb, int width, int height, int pitch, bool opaque,
           std::string* error) {
  if (!argb || width <= 0 || height <= 0) {
    SetError(error, "no pixels to write");
    return false;
  }
  if (pitch == 0) pitch = width * 4;
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  // ARGB words are B, G, R, A bytes in memory on this little-endian machine.
  image.format = opaque ? PNG_FORMAT_BGR : PNG_FORMAT_BGRA;
  std::vector<uint8_t> rows;
  const void* data = argb;
  png_int_32 stride = pitch;
  if (opaque) {  // the BGR layout has no room for the unused byte
    rows.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = reinterpret_cast<const uint8_t*>(argb) + size_t(y) * pitch;
      uint8_t* out = rows.data() + size_t(y) * width * 3;
      for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
    }
    data = rows.data();
    stride = width * 3;
  }
  // Encoded in memory and written here: libpng's own file writer says "Write Error" for every failure, where
  // the system's reason ("No space left on device") is what a reader needs.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, data, stride, nullptr)) {
    SetError(error, std::string("cannot encode ") + path + ": " + image.message);
    png_image_free(&image);
    return false;
  }
  std::vector<uint8_t> encoded(size);
  if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, data, stride, nullptr)) {
    SetError(error, std::string("cannot encode ") + path + ": " + image.message);
    png_image_free(&image);
    return false;
  }
  const int err = WriteWhole(path, encoded.data(), size);
  if (err != 0) {
    SetError(error, std::string("cannot write ") + path + ": " + std::strerror(err));
    return false;
  }
  return true;
}

bool Read(const std::string& path, std::vector<uint32_t>* argb, int* width, int* height, std::string* error,
          uint64_t maxPixels) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    SetError(error, std::string("cannot read ") + path + ": " + image.message);
    return false;
  }
  if (image.width == 0 || image.height == 0 || uint64_t(image.width) * image.height > maxPixels) {
    SetError(error, path + ": image too large");
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  argb->assign(size_t(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, argb->data(), 0, nullptr)) {
    SetError(error, std::string("cannot decode ") + path + ": " + image.message);
    png_image_free(&image);
    argb->clear();
    return false;
  }
  *width = int(image.width);
  *height = int(image.height);
  return true;
}

bool WriteSurface(IGpuSurface* surface, const std::string& path, std::string* error) {
  stGpuSurfaceDesc desc;
  if (!surface || Gpu::Failed(surface->GetDesc(&desc)) ||
      (desc.format != Gpu::FmtA8R8G8B8 && desc.format != Gpu::FmtX8R8G8B8)) {
    SetError(error, "not a 32-bit colour surface");
    return false;
  }
  stGpuLockedRect locked;
  if (Gpu::Failed(surface->LockRect(&locked, nullptr, Gpu::LockReadOnly))) {
    SetError(error, "the surface cannot be locked");
    return false;
  }
  const bool ok = Write(path, static_cast<const uint32_t*>(locked.bits), int(desc.width), int(desc.height),
                        locked.pitch, true, error);
  surface->UnlockRect();
  return ok;
}

}  // namespace GpuPng

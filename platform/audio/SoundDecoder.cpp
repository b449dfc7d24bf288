/*
 * Reads sound bytes from a file and decodes them in memory to whole PCM frames. DecodeSound picks
 * the decoder from the first four bytes; Ogg data goes through libvorbisfile, which reads the
 * caller's memory by way of the Mem callbacks, and wave data is parsed and copied. Failures return
 * false with a reason, and the decoders fill `out` only after the last check has passed.
 */
#include "platform/audio/SoundDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/audio/WaveFile.h"

namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

struct stMemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

size_t MemRead(void* ptr, size_t size, size_t count, void* source) {
  auto* r = static_cast<stMemoryReader*>(source);
  if (size == 0) return 0;
  // Whole items only, as fread counts them: with 10 bytes left and items of 4, two are delivered
  // and the position moves by 8.
  const size_t n = std::min(count, (r->size - r->pos) / size);
  if (n == 0) return 0;
  std::memcpy(ptr, r->data + r->pos, n * size);
  r->pos += n * size;
  return n;
}

int MemSeek(void* source, ogg_int64_t offset, int whence) {
  auto* r = static_cast<stMemoryReader*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(r->pos);
  else if (whence == SEEK_END) base = static_cast<ogg_int64_t>(r->size);
  else if (whence != SEEK_SET) return -1;
  // The offset is compared with the room on either side before it is added, so the position stays
  // within 0 and the size. At byte 40 of 100, a SEEK_CUR offset may run from -40 to 60.
  if (offset < -base || offset > static_cast<ogg_int64_t>(r->size) - base) return -1;
  r->pos = static_cast<size_t>(base + offset);
  return 0;
}

long MemTell(void* source) { return static_cast<long>(static_cast<stMemoryReader*>(source)->pos); }

struct VorbisFileCloser {
  void operator()(OggVorbis_File* vf) const {
    ov_clear(vf);
    delete vf;
  }
};

}  // namespace

bool DecodeOgg(const uint8_t* data, size_t size, stPcmData* out, std::string* error, size_t maxBytes) {
  stMemoryReader reader{data, data ? size : 0, 0};
  // The close callback is null because the memory belongs to the caller and there is nothing to
  // close.
  const ov_callbacks callbacks{MemRead, MemSeek, nullptr, MemTell};
  auto* raw = new OggVorbis_File;
  if (ov_open_callbacks(&reader, raw, nullptr, 0, callbacks) != 0) {
    // A failed open leaves nothing for ov_clear to release, so the plain struct is deleted; the
    // closer takes over only after a successful open. `reader` is declared earlier than `vf` and
    // therefore outlives it, as the callbacks require.
    delete raw;
    return Fail(error, "not Ogg Vorbis data");
  }
  std::unique_ptr<OggVorbis_File, VorbisFileCloser> vf(raw);
  const vorbis_info* info = ov_info(vf.get(), -1);
  if (!info || info->channels < 1 || info->channels > 2)
    return Fail(error, "only mono and stereo sounds are supported");
  if (info->rate < static_cast<long>(kMinSourceRate) || info->rate > static_cast<long>(kMaxSourceRate))
    return Fail(error, "sample rate out of range");
  // The first stream's format is the measure for the chained streams that may follow, since `out`
  // can carry only one.
  const int channels = info->channels;
  const long rate = info->rate;

  std::vector<uint8_t> pcm;
  char chunk[8192];
  int section = 0;
  for (;;) {
    // The arguments ask for little-endian, 16-bit, signed samples. The result is a byte count, 0
    // at the end or a negative error code, and `section` receives the number of the stream the
    // bytes came from.
    const long got = ov_read(vf.get(), chunk, sizeof(chunk), 0, 2, 1, &section);
    if (got == 0) break;
    if (got == OV_HOLE) continue;  // a gap in the stream: keep what follows
    if (got < 0) return Fail(error, "corrupt Ogg Vorbis data");
    const vorbis_info* now = ov_info(vf.get(), section);
    if (!now || now->channels != channels || now->rate != rate)
      return Fail(error, "chained Ogg streams change their format");
    // Checked before the insert, so the samples gathered never exceed maxBytes.
    if (pcm.size() + static_cast<size_t>(got) > maxBytes) return Fail(error, "decoded sound too large");
    pcm.insert(pcm.end(), chunk, chunk + got);
  }
  const size_t block = static_cast<size_t>(channels) * 2;
  // Cuts an incomplete last frame: in stereo a frame is 4 bytes, so 10 bytes would become 8.
  pcm.resize(pcm.size() / block * block);
  if (pcm.empty()) return Fail(error, "no samples");
  out->format = MakePcmFormat(channels, 16, static_cast<uint32_t>(rate));
  out->bytes = std::move(pcm);
  return true;
}

bool DecodeWave(const uint8_t* data, size_t size, stPcmData* out, std::string* error) {
  stWaveView view;
  if (!ParseWave(data, size, &view, error)) return false;
  const char* why = nullptr;
  if (!IsPlayableFormat(view.format, &why)) return Fail(error, why);
  // Rounds down to whole frames: 1003 sample bytes with 4-byte frames give 1000.
  const size_t bytes = view.sampleBytes / view.format.blockAlign * view.format.blockAlign;
  if (bytes == 0) return Fail(error, "no samples");
  out->format = view.format;
  // The view points into the caller's data, so the samples are copied to let `out` outlive it.
  out->bytes.assign(view.samples, view.samples + bytes);
  return true;
}

bool DecodeSound(const uint8_t* data, size_t size, stPcmData* out, std::string* error) {
  if (data && size >= 4 && std::memcmp(data, "RIFF", 4) == 0) return DecodeWave(data, size, out, error);
  if (data && size >= 4 && std::memcmp(data, "OggS", 4) == 0) return DecodeOgg(data, size, out, error);
  return Fail(error, "unknown sound format (neither RIFF/WAVE nor Ogg)");
}

bool ReadFileRange(const std::string& path, uint64_t offset, uint64_t size, std::vector<uint8_t>* bytes,
                   std::string* error) {
  // The limit is applied before the vector is sized, so a huge request fails without allocating.
  if (size > kMaxDecodedBytes) return Fail(error, "sound file too large");
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return Fail(error, "cannot open " + path);
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return Fail(error, "cannot seek in " + path);
  const long end = std::ftell(f.get());
  // Written as a subtraction because offset + size could wrap around; the offset is compared first
  // so that end - offset cannot. In a file of 1000 bytes, offset 900 allows at most 100.
  if (end < 0 || offset > static_cast<uint64_t>(end) || size > static_cast<uint64_t>(end) - offset)
    return Fail(error, "the sound lies beyond the end of " + path);
  if (std::fseek(f.get(), static_cast<long>(offset), SEEK_SET) != 0) return Fail(error, "cannot seek in " + path);
  bytes->resize(static_cast<size_t>(size));
  if (size > 0 && std::fread(bytes->data(), 1, bytes->size(), f.get()) != bytes->size())
    return Fail(error, "cannot read " + path);
  return true;
}

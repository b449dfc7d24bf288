#pragma once
// Streaming Ogg Vorbis decoding (libvorbisfile) over a byte source: 16-bit interleaved frames in pieces,
// and sample-exact seeking. Chained streams must keep one channel count and rate throughout.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/IByteSource.h"

class COggVorbisReader {
 public:
  COggVorbisReader();
  ~COggVorbisReader();
  COggVorbisReader(const COggVorbisReader&) = delete;
  COggVorbisReader& operator=(const COggVorbisReader&) = delete;

  // Takes the source; false (with the reason in `error`) when it is not playable Ogg Vorbis: not Vorbis,
  // not seekable, more than two channels, a rate out of the mixer's range, or links of differing formats.
  bool Open(std::unique_ptr<IByteSource> source, std::string* error);
  bool IsOpen() const { return file_ != nullptr; }

  int Channels() const { return channels_; }
  uint32_t Rate() const { return rate_; }
  uint64_t TotalFrames() const { return totalFrames_; }  // as the stream's granule positions state

  // Decodes up to `frames` frames into `out` (Channels() samples each); returns the frames delivered,
  // 0 at the end of the stream or on data that cannot be decoded (Failed() then tells).
  size_t Read(int16_t* out, size_t frames);
  // The next Read starts exactly at `frame` (0 .. TotalFrames()).
  bool SeekFrame(uint64_t frame);
  bool Failed() const { return failed_; }

 private:
  struct stFile;
  std::unique_ptr<stFile> file_;
  int channels_ = 0;
  uint32_t rate_ = 0;
  uint64_t totalFrames_ = 0;
  bool failed_ = false;
};

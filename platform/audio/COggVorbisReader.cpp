/*
 * Lets libvorbisfile decode from any IByteSource by way of three C-style callbacks. Open builds an
 * stFile, checks the format and only then publishes channels, rate and length; each refusal drops
 * the file again. Read and SeekFrame then work on that file and share failed_, which stops reading
 * until a seek succeeds. Nothing here locks, so calls on one reader must be serialised by its
 * owner.
 */
#include "platform/audio/COggVorbisReader.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/audio/AudioFormat.h"

size_t CMemoryByteSource::Read(void* out, size_t size) {
  // The position never passes the end, as SeekTo refuses such offsets, so the subtraction cannot
  // wrap.
  const size_t n = std::min(size, bytes_.size() - pos_);
  if (n > 0) std::memcpy(out, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

bool CMemoryByteSource::SeekTo(uint64_t offset) {
  // An offset equal to the size is allowed: libvorbisfile seeks to the end to find the stream's
  // length.
  if (offset > bytes_.size()) return false;
  pos_ = static_cast<size_t>(offset);
  return true;
}

namespace {

size_t SourceRead(void* ptr, size_t size, size_t count, void* source) {
  if (size == 0 || count == 0) return 0;
  auto* s = static_cast<IByteSource*>(source);
  // Whole items only: a short read leaves the position after the items delivered.
  const uint64_t left = s->Size() - std::min(s->Size(), s->Tell());
  const size_t items = static_cast<size_t>(std::min<uint64_t>(count, left / size));
  if (items == 0) return 0;
  const size_t got = s->Read(ptr, items * size);
  return got / size;
}

// Follows fseek: 0 on success, -1 on failure.
int SourceSeek(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<IByteSource*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR)
    base = static_cast<ogg_int64_t>(s->Tell());
  else if (whence == SEEK_END)
    base = static_cast<ogg_int64_t>(s->Size());
  else if (whence != SEEK_SET)
    return -1;
  // Refuses positions before the start, which the unsigned cast would turn into huge offsets. From
  // the end of 100 bytes, -100 gives 0 and -101 fails.
  if (offset < -base) return -1;
  return s->SeekTo(static_cast<uint64_t>(base + offset)) ? 0 : -1;
}

long SourceTell(void* source) { return static_cast<long>(static_cast<IByteSource*>(source)->Tell()); }

}  // namespace

// Keeps the source alive as long as the decoder that points to it: the destructor's body runs
// ov_clear before the members are destroyed. It is held by pointer, so vf never changes its
// address.
struct COggVorbisReader::stFile {
  std::unique_ptr<IByteSource> source;
  OggVorbis_File vf{};
  bool opened = false;
  ~stFile() {
    if (opened) ov_clear(&vf);
  }
};

COggVorbisReader::COggVorbisReader() = default;
// Defined here because deleting file_ needs the complete stFile.
COggVorbisReader::~COggVorbisReader() = default;

bool COggVorbisReader::Open(std::unique_ptr<IByteSource> source, std::string* error) {
  auto fail = [&](const char* why) {
    file_.reset();
    if (error) *error = why;
    return false;
  };
  file_.reset();
  failed_ = false;
  if (!source) return fail("no data");
  auto f = std::make_unique<stFile>();
  f->source = std::move(source);
  // No close callback: stFile owns the source, not the library.
  const ov_callbacks callbacks{SourceRead, SourceSeek, nullptr, SourceTell};
  if (ov_open_callbacks(f->source.get(), &f->vf, nullptr, 0, callbacks) != 0) return fail("not Ogg Vorbis data");
  f->opened = true;
  file_ = std::move(f);
  OggVorbis_File* vf = &file_->vf;
  if (!ov_seekable(vf)) return fail("the stream cannot be positioned");
  const vorbis_info* info = ov_info(vf, 0);
  if (!info || info->channels < 1 || info->channels > 2) return fail("only mono and stereo music is supported");
  if (info->rate < static_cast<long>(kMinSourceRate) || info->rate > static_cast<long>(kMaxSourceRate))
    return fail("sample rate out of range");
  // Every link must match the first, since Read uses one frame size for the whole stream.
  for (long link = 1; link < ov_streams(vf); ++link) {
    const vorbis_info* other = ov_info(vf, static_cast<int>(link));
    if (!other || other->channels != info->channels || other->rate != info->rate)
      return fail("chained Ogg streams change their format");
  }
  const ogg_int64_t total = ov_pcm_total(vf, -1);
  if (total < 0) return fail("the stream states no length");
  channels_ = info->channels;
  rate_ = static_cast<uint32_t>(info->rate);
  totalFrames_ = static_cast<uint64_t>(total);
  return true;
}

size_t COggVorbisReader::Read(int16_t* out, size_t frames) {
  if (!file_ || failed_) return 0;
  const size_t frameBytes = static_cast<size_t>(channels_) * 2;
  char* dst = reinterpret_cast<char*>(out);
  size_t done = 0;  // bytes
  const size_t want = frames * frameBytes;
  int section = 0;
  while (done < want) {
    // ov_read takes an int and may deliver less than asked, so the request is capped and the loop
    // goes on until the buffer is full.
    const int ask = static_cast<int>(std::min<size_t>(want - done, 1u << 16));
    const long got = ov_read(&file_->vf, dst + done, ask, 0, 2, 1, &section);
    if (got == 0) break;
    if (got == OV_HOLE) continue;  // a gap in the stream: go on with what follows
    if (got < 0) {
      // Frames decoded before the error are still returned; the next call gives 0.
      failed_ = true;
      break;
    }
    done += static_cast<size_t>(got);
  }
  // ov_read delivers whole frames; a partial one could only come from a broken stream.
  return done / frameBytes;
}

bool COggVorbisReader::SeekFrame(uint64_t frame) {
  // Seeking to totalFrames_ itself is valid. A frame beyond it is refused without touching failed_
  // or the position.
  if (!file_ || frame > totalFrames_) return false;
  if (ov_pcm_seek(&file_->vf, static_cast<ogg_int64_t>(frame)) != 0) {
    failed_ = true;
    return false;
  }
  failed_ = false;
  return true;
}

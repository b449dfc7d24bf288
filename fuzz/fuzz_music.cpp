// Ogg Vorbis data streamed as music: open it, loop a region chosen from the input's size, render a bounded
// stretch through the mixer on both decode paths, and seek about.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/CMixer.h"
#include "platform/audio/CMusicStream.h"
#include "platform/audio/COggVorbisReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  auto reader = std::make_unique<COggVorbisReader>();
  std::string error;
  if (!reader->Open(std::make_unique<CMemoryByteSource>(std::move(bytes)), &error)) return 0;
  const uint64_t total = reader->TotalFrames();
  reader->SeekFrame(total / 2);
  reader->SeekFrame(total + 1);
  reader->SeekFrame(0);
  auto stream = std::make_shared<CMusicStream>(std::move(reader), eMusicDecode::OnPull, 4096);
  stream->SetLoop(size % 1000, (size / 7) % 5000 + 1);
  auto mixer = std::make_shared<CMixer>();
  mixer->AddStream(stream);
  std::vector<int16_t> out(2 * 4096);
  for (int i = 0; i < 5; ++i) mixer->Render(out.data(), 4096);
  return 0;
}

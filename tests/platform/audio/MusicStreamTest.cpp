#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/CMixer.h"
#include "platform/audio/CMusicStream.h"
#include "platform/audio/CNullAudioSink.h"
#include "platform/audio/COggVorbisReader.h"

namespace {

std::vector<uint8_t> ReadMusicFixture(const std::string& name) {
  std::ifstream in(std::string(KV_GENERATED_DIR) + "/fixtures/music/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The seam fixture (44,100 Hz stereo) and its decoding by oggdec, the reference.
struct stSeam {
  std::vector<uint8_t> ogg = ReadMusicFixture("seam_s44100.ogg");
  std::vector<int16_t> pcm;
  stSeam() {
    const std::vector<uint8_t> raw = ReadMusicFixture("seam_s44100.pcm.s16");
    pcm.resize(raw.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  }
  size_t Frames() const { return pcm.size() / 2; }
};

const stSeam& Seam() {
  static const stSeam seam;
  return seam;
}

std::unique_ptr<COggVorbisReader> OpenReader(const std::vector<uint8_t>& bytes, std::string* why = nullptr) {
  auto r = std::make_unique<COggVorbisReader>();
  if (!r->Open(std::make_unique<CMemoryByteSource>(bytes), why)) return nullptr;
  return r;
}

// What a looped track sounds like: frames 0 .. end - 1, then start .. end - 1 over and over.
std::vector<int16_t> LoopedReference(const std::vector<int16_t>& pcm, uint64_t start, uint64_t end, size_t frames) {
  std::vector<int16_t> out;
  out.reserve(frames * 2);
  uint64_t pos = 0;
  for (size_t i = 0; i < frames; ++i) {
    if (pos == end) pos = start;
    out.push_back(pcm[pos * 2]);
    out.push_back(pcm[pos * 2 + 1]);
    ++pos;
  }
  return out;
}

// The first frame where two renderings differ, or -1.
long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  const size_t n = std::min(a.size(), b.size()) / 2;
  for (size_t i = 0; i < n; ++i)
    if (a[2 * i] != b[2 * i] || a[2 * i + 1] != b[2 * i + 1]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// A mixer with the memory output, capturing everything.
struct stOutput {
  std::shared_ptr<CMixer> mixer = std::make_shared<CMixer>();
  CNullAudioSink sink{mixer};
  stOutput() { sink.SetCapture(true, 1u << 22); }
};

}  // namespace

TEST(OggVorbisReader, StreamsWhatTheReferenceDecoderDecodes) {
  const stSeam& seam = Seam();
  ASSERT_GT(seam.Frames(), 60000u);
  auto reader = OpenReader(seam.ogg);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Channels(), 2);
  EXPECT_EQ(reader->Rate(), 44100u);
  EXPECT_EQ(reader->TotalFrames(), seam.Frames());
  // Pieces of awkward sizes: a read never loses or repeats a frame.
  std::vector<int16_t> got;
  const size_t sizes[] = {1, 7, 1000, 4096, 333};
  for (size_t k = 0;; ++k) {
    std::vector<int16_t> piece(sizes[k % 5] * 2);
    const size_t n = reader->Read(piece.data(), sizes[k % 5]);
    if (n == 0) break;
    got.insert(got.end(), piece.begin(), piece.begin() + static_cast<long>(n * 2));
  }
  EXPECT_FALSE(reader->Failed());
  EXPECT_EQ(FirstDifference(got, seam.pcm), -1);
}

TEST(OggVorbisReader, SeeksToTheExactFrame) {
  const stSeam& seam = Seam();
  auto reader = OpenReader(seam.ogg);
  ASSERT_TRUE(reader);
  const size_t last = seam.Frames() - 1;
  for (size_t frame : {size_t{0}, size_t{1}, size_t{1023}, size_t{4103}, size_t{33333}, last - 100, last}) {
    ASSERT_TRUE(reader->SeekFrame(frame)) << frame;
    std::vector<int16_t> got(200);
    const size_t n = reader->Read(got.data(), 100);
    ASSERT_EQ(n, std::min<size_t>(100, seam.Frames() - frame)) << frame;
    for (size_t i = 0; i < n * 2; ++i) ASSERT_EQ(got[i], seam.pcm[frame * 2 + i]) << frame << " + " << i / 2;
  }
  EXPECT_TRUE(reader->SeekFrame(seam.Frames()));  // the end itself: the next read gives nothing
  int16_t none[2];
  EXPECT_EQ(reader->Read(none, 1), 0u);
  EXPECT_FALSE(reader->SeekFrame(seam.Frames() + 1));
}

TEST(OggVorbisReader, RefusesWhatIsNotPlayableOggVorbis) {
  const std::vector<uint8_t> ogg = Seam().ogg;
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {"empty", {}},
      {"text", std::vector<uint8_t>(300, 'x')},
      {"capture pattern only", {'O', 'g', 'g', 'S', 0, 2, 0, 0}},
      {"headers cut short", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 200)},
  };
  for (const auto& r : rows) {
    std::string why;
    EXPECT_FALSE(OpenReader(r.bytes, &why)) << r.what;
    EXPECT_FALSE(why.empty()) << r.what;
  }
  COggVorbisReader none;
  std::string why;
  EXPECT_FALSE(none.Open(nullptr, &why));
  int16_t buf[4];
  EXPECT_EQ(none.Read(buf, 2), 0u);
  EXPECT_FALSE(none.SeekFrame(0));
}

TEST(MusicStreamLoop, ScalesARegionThatReachesPastTheTrack) {
  struct {
    uint64_t total, start, length, wantStart, wantLength;
  } rows[] = {
      {1000, 100, 500, 100, 500},                // inside: unchanged
      {1000, 100, 900, 100, 900},                // ends exactly at the track's end
      {66150, 175, 3528085, 3, 66146},           // a full-length pair on a short track
      {100000, 0, 5221656, 0, 100000},           // from the start: the whole track
      {100000, 2454338, 2607539, 48486, 51513},  // start scaled as well
      {1000, 1000, 10, 990, 9},                  // starts at the end
      {1000, 5000, 10, 998, 1},                  // starts past the end
      {1000, 50, 0, 0, 0},                       // no length: no loop
      {1000, 5000, 0, 0, 0},                     // no length, start past the end
      {1000, 10000, 1, 0, 0},                    // scales to nothing: no loop
      {3, UINT32_MAX, UINT32_MAX, 1, 1},         // the largest pair on a tiny track
      {UINT64_MAX / 2, UINT64_MAX / 2, UINT64_MAX / 2, UINT64_MAX / 4, UINT64_MAX / 4},  // no overflow
  };
  for (const auto& r : rows) {
    uint64_t s = r.start, l = r.length;
    CMusicStream::ScaleLoop(r.total, &s, &l);
    EXPECT_EQ(s, r.wantStart) << r.total << " " << r.start << " " << r.length;
    EXPECT_EQ(l, r.wantLength) << r.total << " " << r.start << " " << r.length;
    EXPECT_LE(s + l, r.total);
  }
}

// The frame after the region's last is the region's first, exactly, however the region lies against the
// ring and the mixer's pull size, and whether later passes come from memory or from the decoder.
TEST(MusicStreamLoop, SeamIsSampleExactInTheNullSink) {
  const stSeam& seam = Seam();
  struct {
    uint64_t start, length;
    size_t ring;
    size_t chunk;  // frames rendered at a time
  } rows[] = {
      {1000, 777, 4096, 735},       // a short injected loop, repeated many times
      {5000, 1, 4096, 512},         // a region of one frame
      {0, 4096, 4096, 1024},        // the region is the ring's size
      {30001, 5003, 8192, 3000},    // odd sizes everywhere
      {60000, 100000, 4096, 2048},  // reaches past the end: scaled onto the track
      {100, 66000, 4096, 4096},     // too long to keep in memory: the decoder seeks back each pass
  };
  for (const auto& r : rows) {
    auto stream = std::make_shared<CMusicStream>(OpenReader(seam.ogg), eMusicDecode::OnPull, r.ring);
    stream->SetLoop(r.start, r.length);
    uint64_t start = 0, length = 0;
    stream->GetLoop(&start, &length);
    stOutput out;
    ASSERT_GE(out.mixer->AddStream(stream), 0);
    const size_t total = 150000;
    for (size_t done = 0; done < total; done += r.chunk) out.sink.Render(std::min(r.chunk, total - done));
    const std::vector<int16_t> want = LoopedReference(seam.pcm, start, start + length, total);
    EXPECT_EQ(FirstDifference(out.sink.Captured(), want), -1) << "loop " << r.start << "+" << r.length;
    EXPECT_EQ(stream->Underruns(), 0u);
  }
}

// A new region while a short one repeats from memory: decoding goes on from where the old pass stood and
// then repeats the new region, exactly.
TEST(MusicStreamLoop, ANewRegionWhilePlayingTakesOverSampleExact) {
  const stSeam& seam = Seam();
  auto stream = std::make_shared<CMusicStream>(OpenReader(seam.ogg), eMusicDecode::OnPull, 4096);
  stream->SetLoop(1000, 777);
  stOutput out;
  out.mixer->AddStream(stream);
  out.sink.Render(20000);
  stream->SetLoop(3000, 500);
  out.sink.ClearCaptured();
  out.sink.Render(20000);
  const std::vector<int16_t>& got = out.sink.Captured();
  auto sameFrame = [&](size_t outFrame, size_t pcmFrame) {
    return got[2 * outFrame] == seam.pcm[2 * pcmFrame] && got[2 * outFrame + 1] == seam.pcm[2 * pcmFrame + 1];
  };
  // The old region's last frame is followed, once, by the frames after it up to the new region.
  size_t at = 0;
  while (at < 10000 && !(sameFrame(at, 1776) && sameFrame(at + 1, 1777))) ++at;
  ASSERT_LT(at, 10000u);
  for (size_t f = 1777; f < 3500; ++f) ASSERT_TRUE(sameFrame(at + 1 + f - 1777, f)) << f;
  for (size_t i = at + 1 + 3500 - 1777; i < 20000; ++i)
    ASSERT_TRUE(sameFrame(i, 3000 + (i - (at + 1 + 3500 - 1777)) % 500)) << i;
}

TEST(MusicStreamLoop, WithoutALoopTheStreamEndsWithTheTrack) {
  const stSeam& seam = Seam();
  auto stream = std::make_shared<CMusicStream>(OpenReader(seam.ogg), eMusicDecode::OnPull, 4096);
  stOutput out;
  const CMixer::StreamId id = out.mixer->AddStream(stream);
  out.sink.Render(seam.Frames() + 5000);
  EXPECT_TRUE(out.mixer->IsStreamFinished(id));
  EXPECT_TRUE(stream->DecodeEnded());
  std::vector<int16_t> want = seam.pcm;
  want.resize((seam.Frames() + 5000) * 2, 0);  // silence after the end
  EXPECT_EQ(FirstDifference(out.sink.Captured(), want), -1);
  EXPECT_EQ(stream->Underruns(), 0u);
}

TEST(MusicStreamLoop, RewindStartsTheTrackOver) {
  const stSeam& seam = Seam();
  auto stream = std::make_shared<CMusicStream>(OpenReader(seam.ogg), eMusicDecode::OnPull, 4096);
  stream->SetLoop(100, 200);
  {
    stOutput out;
    out.mixer->AddStream(stream);
    out.sink.Render(1234);
  }
  stream->Rewind();
  EXPECT_EQ(stream->Buffered(), 0u);
  stOutput out;
  out.mixer->AddStream(stream);
  out.sink.Render(1000);
  EXPECT_EQ(FirstDifference(out.sink.Captured(), LoopedReference(seam.pcm, 100, 300, 1000)), -1);
}

TEST(MusicStreamThread, DecodesAheadOnItsOwnThread) {
  const stSeam& seam = Seam();
  auto stream = std::make_shared<CMusicStream>(OpenReader(seam.ogg), eMusicDecode::Thread, 8192);
  stream->SetLoop(2000, 3001);
  stOutput out;
  out.mixer->AddStream(stream);
  stream->StartDecodeThread();
  // Rendering never more than a full ring at a time, once the thread has filled it, cannot run dry.
  auto waitFull = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stream->Buffered() < stream->Capacity() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const size_t total = 40000;
  for (size_t done = 0; done < total; done += 5000) {
    waitFull();
    out.sink.Render(5000);
  }
  stream->StopDecodeThread();
  EXPECT_EQ(stream->Underruns(), 0u);
  EXPECT_EQ(FirstDifference(out.sink.Captured(), LoopedReference(seam.pcm, 2000, 5001, total)), -1);
}

TEST(MusicStreamThread, ARingThatRunsDryGivesSilenceNotAnEnd) {
  const stSeam& seam = Seam();
  auto stream = std::make_shared<CMusicStream>(OpenReader(seam.ogg), eMusicDecode::Thread, 4096);
  ASSERT_EQ(stream->Fill(), 4096u);
  stOutput out;
  const CMixer::StreamId id = out.mixer->AddStream(stream);
  out.sink.Render(6144);  // no decode thread: the ring runs dry after 4,096 frames
  EXPECT_FALSE(out.mixer->IsStreamFinished(id));
  EXPECT_GE(stream->Underruns(), 2048u);
  std::vector<int16_t> want(seam.pcm.begin(), seam.pcm.begin() + 4096 * 2);
  want.resize(6144 * 2, 0);
  EXPECT_EQ(FirstDifference(out.sink.Captured(), want), -1);
  // Decoding catches up and the track goes on where it was, after the silence the mixer already holds.
  stream->Fill();
  out.sink.ClearCaptured();
  out.sink.Render(4096);
  const std::vector<int16_t>& got = out.sink.Captured();
  size_t first = 0;
  while (first < 4096 && got[2 * first] == 0 && got[2 * first + 1] == 0) ++first;
  ASSERT_LT(first, 2048u);
  const std::vector<int16_t> next(seam.pcm.begin() + 4096 * 2, seam.pcm.begin() + 6144 * 2);
  EXPECT_EQ(FirstDifference(std::vector<int16_t>(got.begin() + static_cast<long>(first * 2),
                                                 got.begin() + static_cast<long>((first + 2048) * 2)),
                            next),
            -1);
}

// An output thread renders all along while the main thread starts, loops, stops and rewinds tracks as a
// player does; every track keeps a decode thread. Run under the sanitizers, this is where races show.
TEST(MusicStreamThread, ControlRacesNothingWithTheOutputThread) {
  const stSeam& seam = Seam();
  auto mixer = std::make_shared<CMixer>();
  std::atomic<bool> stop{false};
  std::thread output([&] {
    std::vector<int16_t> out(2 * 512);
    while (!stop.load()) {
      mixer->Render(out.data(), 512);
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // a sound card asks now and then
    }
  });
  for (int round = 0; round < 20; ++round) {
    auto stream = std::make_shared<CMusicStream>(OpenReader(seam.ogg), eMusicDecode::Thread, 4096);
    stream->SetLoop(static_cast<uint64_t>(round) * 100, 300 + static_cast<uint64_t>(round) * 1000);
    stream->Fill();
    CMixer::StreamId id = mixer->AddStream(stream, -600);
    stream->StartDecodeThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stream->SetLoop(50, 70000);  // while it plays
    mixer->SetStreamVolume(id, -1200);
    mixer->RemoveStream(id);
    stream->Rewind();
    stream->Fill();
    id = mixer->AddStream(stream);
    stream->StartDecodeThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mixer->RemoveStream(id);
    stream->StopDecodeThread();
  }
  stop.store(true);
  output.join();
}

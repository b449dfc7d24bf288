/*
 * Runs the SDL output against a dummy driver and against a driver name that does not exist,
 * covering both the callback thread and the fallback to the null sink.
 */
#include "platform/audio/CSdlAudioSink.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "platform/audio/CAudioDevice.h"
#include "platform/audio/CSoundBuffer.h"

// SDL's dummy driver runs the callback thread as a card would, without a card.
TEST(SdlAudioSink, CallbackThreadPullsTheMixer) {
  // Must be set before Open, since SDL reads the variable when it starts its audio.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto mixer = std::make_shared<CMixer>();
  std::string error;
  auto sink = CSdlAudioSink::Open(mixer, &error);
  ASSERT_TRUE(sink) << error;
  auto pcm = std::make_shared<stPcmData>();
  pcm->format = MakePcmFormat(1, 16, 44100);
  pcm->bytes.assign(2 * 441, 1);  // 10 ms
  auto buffer = CSoundBuffer::Create(mixer, pcm);
  buffer->Play();
  // Bounded wait: the dummy driver consumes audio in real time.
  for (int i = 0; i < 400 && buffer->IsPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The loop gives up after 400 waits of 5 ms, about 2 seconds, so a callback that never runs
  // fails here instead of hanging.
  EXPECT_FALSE(buffer->IsPlaying());
  sink.reset();
  unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioDevice, FallsBackToTheNullSinkWithoutASoundCard) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::string note;
  // A failed SDL start still yields a usable device; the note carries the reason.
  auto device = CAudioDevice::Open(eAudioOutput::Sdl, &note);
  ASSERT_TRUE(device);
  EXPECT_STREQ(device->Sink().Name(), "null");
  EXPECT_NE(device->NullSink(), nullptr);
  EXPECT_FALSE(note.empty());
  unsetenv("SDL_AUDIODRIVER");

  auto headless = CAudioDevice::Open(eAudioOutput::Null, &note);
  EXPECT_STREQ(headless->Sink().Name(), "null");
}

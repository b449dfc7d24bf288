#pragma once
// A secondary sound buffer in the DirectSound manner over one mixer voice: played once (never looped) from
// its current position; Play on a playing buffer does nothing; a buffer that played to its end stands at 0
// again. Duplicates share the sample data and have their own position, volume and pan.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioFormat.h"
#include "platform/audio/CMixer.h"

class CSoundBuffer {
 public:
  // Null with `error` set when the format cannot be played or the data holds no whole frame.
  static std::unique_ptr<CSoundBuffer> Create(std::shared_ptr<CMixer> mixer, std::shared_ptr<const stPcmData> data,
                                              std::string* error = nullptr);
  ~CSoundBuffer();
  CSoundBuffer(const CSoundBuffer&) = delete;
  CSoundBuffer& operator=(const CSoundBuffer&) = delete;

  // A new buffer over the same data, stopped at position 0 with this one's volume and pan.
  std::unique_ptr<CSoundBuffer> Duplicate() const;

  void Play();
  void Stop();
  bool IsPlaying() const;
  void SetCurrentPosition(uint32_t byteOffset);  // rounded down to a whole frame
  uint32_t GetCurrentPosition() const;           // in bytes
  void SetVolume(int32_t millibels);
  int32_t GetVolume() const;
  void SetPan(int32_t millibels);
  int32_t GetPan() const;
  const stWaveFormat& GetFormat() const { return data_->format; }
  const std::shared_ptr<const stPcmData>& GetData() const { return data_; }

 private:
  CSoundBuffer(std::shared_ptr<CMixer> mixer, std::shared_ptr<const stPcmData> data, CMixer::VoiceId voice);

  std::shared_ptr<CMixer> mixer_;
  std::shared_ptr<const stPcmData> data_;
  CMixer::VoiceId voice_;
};

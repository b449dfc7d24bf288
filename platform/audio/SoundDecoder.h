#pragma once
// Whole-sound decoding: RIFF/WAVE (PCM) and Ogg Vorbis (libvorbisfile), recognised by their content.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioFormat.h"

// Decoded sounds larger than this are refused: sound effects are short, and a small compressed file
// must not be able to claim unbounded memory.
constexpr size_t kMaxDecodedBytes = 64u << 20;

// Ogg Vorbis to 16-bit PCM (mono or stereo, the stream's rate). Chained streams must keep one format.
bool DecodeOgg(const uint8_t* data, size_t size, stPcmData* out, std::string* error,
               size_t maxBytes = kMaxDecodedBytes);

// RIFF/WAVE to PCM: the samples as they stand, cut to whole frames; the format must be playable.
bool DecodeWave(const uint8_t* data, size_t size, stPcmData* out, std::string* error);

// Either of the two, by the data's first bytes ("RIFF" or "OggS").
bool DecodeSound(const uint8_t* data, size_t size, stPcmData* out, std::string* error);

// Reads `size` bytes at `offset` of the file at `path` (a sound inside an archive, or a whole loose file).
// Fails when the file is shorter than offset + size or larger than kMaxDecodedBytes is asked.
bool ReadFileRange(const std::string& path, uint64_t offset, uint64_t size, std::vector<uint8_t>* bytes,
                   std::string* error);

#pragma once
// LZSS data as the engine stores it: "LZSS", the expanded size (32-bit little-endian), then the packed
// stream. Stream: a flag byte, then eight items; flag bits from the lowest up, 1 = a literal byte,
// 0 = a two-byte reference b0 b1 to ring position b0 + (b1 & 0xF0) * 16, length (b1 & 0x0F) + 3.
// The 4 KiB ring starts zero-filled with its write position at 4080.
//
// Every expander here is bounded by its input and its output: a stream that ends early is an error,
// never a read past its end.
#include <cstddef>
#include <cstdint>

namespace VeskFile {

constexpr size_t kLzssHeaderSize = 8;
constexpr uint32_t kLzssRingSize = 4096;
constexpr uint32_t kLzssRingStart = 4080;

// The expanded size that LZSS data states, or -1 when the data does not begin with an LZSS header.
int64_t GetDecodeSize(const void* data, size_t size);

// True when the data begins with the LZSS magic, whether or not the whole header follows: data cut
// inside its header is damaged LZSS data, not raw bytes.
bool HasLzssMagic(const void* data, size_t size);

// Expands LZSS data (header included) into `out`, which holds `outSize` bytes. False when the data
// is not LZSS, states a size of 0 or more than `outSize`, or its stream ends before the stated size.
// Only the stated size is written.
bool DecodeLZSS(const void* data, size_t size, void* out, size_t outSize);

// Expands a packed stream without header into exactly `outSize` bytes; false when the stream ends
// first. Bytes of the stream beyond what the output needs are ignored.
bool ExpandLzssStream(const void* stream, size_t streamSize, void* out, size_t outSize);

// The most that `streamSize` bytes of packed stream can expand to: a stated size above it is a lie,
// refused before anything is allocated.
uint64_t LzssMaxExpandedSize(size_t streamSize);

}  // namespace VeskFile

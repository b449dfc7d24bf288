#pragma once
// The CRC-32 of zip and PNG (polynomial 0xEDB88320, initial and final inversion): "123456789" gives
// 0xCBF43926.
#include <cstddef>
#include <cstdint>

uint32_t Crc32(const void* data, size_t size);

// Continues `crc` (0 to start) over more bytes: pieces fed in turn give the CRC of the whole.
uint32_t Crc32Continue(uint32_t crc, const void* data, size_t size);

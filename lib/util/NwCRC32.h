// CRC-32 of byte strings, the name hash of the settings tree. Reflected polynomial
// 0xEDB88320 with initial value 0 and no final XOR, so it differs from the common CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Fills the table again; the table is already complete at load (it is constant-initialised).
void InitCrc32Table();
uint32_t UpdateCrc32(uint32_t crc, uint8_t b);
uint32_t StringCrc32(const std::string& text);
// Continues Crc over Size bytes (StringCrc32 is BufferCrc32(0, its bytes)).
uint32_t BufferCrc32(uint32_t Crc, const void* Data, size_t Size);
// The same over the bytes with ASCII a to z upper-cased (the name hash of the tree).
uint32_t UpperAsciiBufferCrc32(uint32_t Crc, const void* Data, size_t Size);

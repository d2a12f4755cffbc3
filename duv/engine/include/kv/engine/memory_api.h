// The memory access API under the block exports (block write, block read
// widened to aligned longwords, the access correction that re-reads failed
// bytes with narrower accesses) and the bodies of the memory exports. The
// exports' guards live in duv/debugcore.
//
// A request that cannot be served (a range past 0xFFFFFFFF, no buffer, an
// access size other than 1, 2 or 4) fails with MemProgrammingError or
// per-byte result 5; a byte the target refuses fails with MemBusError or
// per-byte result 2. No failure is reported as success.
#pragma once

#include <cstdint>

namespace kv::engine {

enum mem_result_type : std::uint32_t {
  MemOK = 0,
  MemNoAccess = 1,
  MemBusError = 2,
  MemUnimplemented = 3,
  MemUninitialized = 4,
  MemProgrammingError = 5,
  MemDummyKeepMeLast = 6,
};

// Bits of a block call's access tag.
inline constexpr std::uint32_t kReadExactlyAsAsked = 0x10000;
inline constexpr std::uint32_t kUseAccessCorrection = 0x20000;
inline constexpr std::uint32_t kNeverUseAccessCorrection = 0x40000;

// Per-byte results of the block calls.
inline constexpr std::uint8_t kByteTransferred = 0;
inline constexpr std::uint8_t kByteFailed = 2;
inline constexpr std::uint8_t kByteRefused = 5;

// The block routines; `results` may be null (no per-byte results).
bool unit_put_block(std::uint32_t accesstag, std::uint32_t address, std::uint32_t count, std::uint32_t sizing,
                    const std::uint8_t* data, std::uint8_t* results);
bool unit_get_block(std::uint32_t accesstag, std::uint32_t address, std::uint32_t count, std::uint32_t sizing,
                    std::uint8_t* buffer, std::uint8_t* results);
bool get_block_with_auto_alignment(std::uint32_t accesstag, std::uint32_t address, std::uint32_t count,
                                   std::uint32_t sizing, std::uint8_t* buffer, std::uint8_t* results);
// TRUE only when every byte was read in the end; the bytes that still
// failed keep their result 2 or 5.
bool get_block_with_access_correction(std::uint32_t accesstag, std::uint32_t address, std::uint32_t count,
                                      std::uint32_t sizing, std::uint8_t* buffer, std::uint8_t* results);
bool get_block_standard(std::uint32_t accesstag, std::uint32_t address, std::uint32_t count,
                        std::uint32_t sizing, std::uint8_t* buffer, std::uint8_t* results);

// The result of the last read_bytes, write_bytes, test_write_bytes,
// read_data and write_data call.
std::uint32_t mem_result();

// The export bodies. Out-arguments may be null; they are then not written.
std::uint32_t read_data_byte(std::uint32_t address, std::uint8_t* value);
std::uint32_t read_data_word(std::uint32_t address, std::uint16_t* value);
std::uint32_t read_data_long(std::uint32_t address, std::uint32_t* value);
std::uint32_t write_data_byte(std::uint32_t address, std::uint8_t value);
std::uint32_t write_data_word(std::uint32_t address, std::uint16_t value);
std::uint32_t write_data_long(std::uint32_t address, std::uint32_t value);

std::uint8_t read_8bit_value(std::uint32_t address, std::uint32_t* result);
std::uint16_t read_16bit_value(std::uint32_t address, std::uint32_t* result);
std::uint32_t read_32bit_value(std::uint32_t address, std::uint32_t* result);
std::uint64_t read_64bit_value(std::uint32_t address, std::uint32_t* result);
void write_8bit_value(std::uint32_t address, std::uint8_t datum, std::uint32_t* result);
void write_16bit_value(std::uint32_t address, std::uint16_t datum, std::uint32_t* result);
void write_32bit_value(std::uint32_t address, std::uint32_t datum, std::uint32_t* result);
void write_64bit_value(std::uint32_t address, std::uint64_t datum, std::uint32_t* result);

// count_read and count_written are the bytes from the start that were
// transferred (all of them when the result is MemOK).
std::uint32_t read_bytes(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t* count_read);
std::uint32_t write_bytes(std::uint32_t address, const std::uint8_t* data, std::uint32_t count,
                          std::uint32_t* count_written);
std::uint32_t test_write_bytes(std::uint32_t count, std::uint32_t* count_written);

bool put_block(std::uint32_t accesstag, std::uint32_t address, std::uint32_t num_bytes, std::uint32_t sizing,
               const std::uint8_t* data, std::uint8_t* results);
// With the access correction unless the tag asks never to use it.
bool get_block(std::uint32_t accesstag, std::uint32_t address, std::uint32_t num_bytes, std::uint32_t sizing,
               std::uint8_t* data, std::uint8_t* results);

}  // namespace kv::engine

// The memory cache: byte reads of the engine (memory displays, the
// disassembler, the evaluators, the memory exports) served from up to 16
// lines that are filled with whole block reads through the back end. Bytes
// the target refuses are remembered as unreadable. Nothing is kept dirty:
// every write goes to the target and makes the lines stale, as do the
// flags of kv/engine/memory_cache_flags.h, a change of the run state and a
// switch to another core.
//
// Every read sets the back end's memory_error_flag: TRUE when a byte it
// returns could not be read.
#pragma once

#include <cstdint>

namespace kv::engine {

inline constexpr std::uint16_t kUnreadableByte = 256;
inline constexpr std::uint32_t kCacheLineCount = 16;
inline constexpr std::uint32_t kMaxCacheLineSize = 4096;

// Whether a read may be served from the cache (when it is enabled and the
// target is not running) or must go to the target.
enum class CacheUse : std::uint8_t { allowed, bypassed };

// The byte at the address, or kUnreadableByte.
std::uint16_t getmem_prim(std::uint32_t address);
std::uint16_t read_memory_byte(std::uint32_t address, CacheUse use);

// Composed reads in the target's byte order. Through the cache they give 0
// while the debugger runs the target; bypassed they read it. memory_error_flag is TRUE when any of their
// bytes failed (an unreadable byte then contributes 0).
std::uint16_t cached_read_word(std::uint32_t address);
std::uint32_t cached_read_long(std::uint32_t address);
std::uint16_t read_memory_word(std::uint32_t address, CacheUse use);
std::uint32_t read_memory_long(std::uint32_t address, CacheUse use);

// Write-through. The byte write is refused (FALSE, nothing written) while
// the debugger runs the target; the word and long writes always go out.
bool cached_write_byte(std::uint32_t address, std::uint8_t value);
void cached_write_word(std::uint32_t address, std::uint16_t value);
void cached_write_long(std::uint32_t address, std::uint32_t value);

// The smallest power of two from 2 that is not below the request, at most
// 4096; makes every line stale.
void set_cache_line_size(std::uint32_t requested);
std::uint32_t cache_line_size();

// The value of the engine's last memory read (a whole long for long reads).
std::uint32_t last_data_value();

// The target's byte order for the composed reads and the single accesses
// of the memory exports; FALSE (little-endian) for ARM targets.
bool target_big_endian();
void set_target_big_endian(bool big_endian);

// The address as reads use it: reduced modulo highest_target_address + 1
// when that is below 0xFFFFFFFF.
std::uint32_t reduced_target_address(std::uint32_t address);

}  // namespace kv::engine

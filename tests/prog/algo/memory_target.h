// A target of plain memory for the page buffer's address rules and for
// faults the emulator cannot produce: bytes that only some access widths
// refuse. It counts block reads by width and records every target address.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/page_buffer.h"

namespace prog_algo_test {

// Answers reads from a sparse map of written bytes and falls back to a value computed from the
// address, so a test can read without setting up memory first. A test sets refuse to make chosen
// bytes fail at chosen widths: block reads report this byte by byte in error_flags, while single
// reads latch it in error until clear_memory_error. Writes go into the map without asking refuse,
// so a bad address shows only when it is read back.
class MemoryTarget final : public kv::prog::algo::AlgorithmTarget {
 public:
  // Every byte reads as its address's low byte plus one, so a read of the wrong address shows.
  static std::uint8_t canary(std::uint32_t address) { return static_cast<std::uint8_t>(address + 1); }

  void set_cable_idle() override {}
  bool enter_background_mode() override { return true; }
  // Reading a register not yet known inserts it with value 0, so an entry in registers can come
  // from a read as well as from a write.
  std::uint32_t read_register(std::uint32_t number) override { return registers[number]; }
  void write_register(std::uint32_t number, std::uint32_t value) override { registers[number] = value; }
  // Logs only the start address and combines the bytes low byte first: four untouched bytes at
  // 0x100 give 0x04030201. A refused byte still goes into the value, so the caller has to ask
  // memory_error.
  std::uint32_t read_memory(std::uint32_t address, std::uint8_t width) override {
    single_reads.push_back(address);
    std::uint32_t value = 0;
    for (std::uint8_t i = 0; i < width; ++i) {
      if (refuses(address + i, width)) error = true;
      value |= static_cast<std::uint32_t>(byte(address + i)) << (8 * i);
    }
    return value;
  }
  void write_memory(std::uint32_t address, std::uint8_t width, std::uint32_t value) override {
    for (std::uint8_t i = 0; i < width; ++i)
      written[address + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  bool read_block(std::uint32_t address, std::uint32_t count, std::uint8_t access_size, std::uint8_t* bytes,
                  std::uint8_t* error_flags) override {
    block_reads.push_back({address, count, access_size});
    for (std::uint32_t i = 0; i < count; ++i) {
      bytes[i] = byte(address + i);
      // The byte is stored even when it is refused and the call still returns true, so the flag
      // alone marks it as unusable.
      error_flags[i] = refuses(address + i, access_size) ? 1 : 0;
    }
    return true;
  }
  void write_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) override {
    block_writes.push_back({address, count, 0});
    for (std::uint32_t i = 0; i < count; ++i) written[address + i] = bytes[i];
  }
  bool memory_error() override { return error; }
  void clear_memory_error() override { error = false; }
  void run_from(std::uint32_t address) override { runs.push_back(address); }
  bool wait_for_halt(std::uint32_t) override { return true; }
  bool pause() override { return false; }
  void resume() override {}

  std::uint8_t byte(std::uint32_t address) const {
    auto it = written.find(address);
    return it != written.end() ? it->second : canary(address);
  }
  // An empty refuse means that no byte fails; calling an empty std::function would throw.
  bool refuses(std::uint32_t address, std::uint8_t width) const { return refuse && refuse(address, width); }

  struct Block {
    std::uint32_t address;
    std::uint32_t count;
    std::uint8_t width;
  };
  std::vector<Block> block_reads;
  std::vector<Block> block_writes;
  std::vector<std::uint32_t> single_reads;
  std::vector<std::uint32_t> runs;
  std::map<std::uint32_t, std::uint8_t> written;
  std::map<std::uint32_t, std::uint32_t> registers;
  std::function<bool(std::uint32_t address, std::uint8_t width)> refuse;
  bool error = false;
};

}  // namespace prog_algo_test

// A target of plain memory with classic routines that act when the engine
// waits for them: the program routine copies the RAM buffer into flash, the
// erase routine sets bytes to FF and the blank check finds the first byte
// that is not. So the pipeline's blocks can be checked byte for byte over
// many images quickly. Bytes never written read as their address's low
// byte plus one.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kv/prog/algo/algorithm_target.h"

namespace prog_program_test {

class FlashMemoryTarget final : public kv::prog::algo::AlgorithmTarget {
 public:
  static std::uint8_t canary(std::uint32_t address) { return static_cast<std::uint8_t>(address + 1); }

  void set_cable_idle() override {}
  bool enter_background_mode() override { return true; }
  std::uint32_t read_register(std::uint32_t number) override { return registers[number]; }
  void write_register(std::uint32_t number, std::uint32_t value) override { registers[number] = value; }
  std::uint32_t read_memory(std::uint32_t address, std::uint8_t width) override {
    std::uint32_t value = 0;
    for (std::uint8_t i = 0; i < width; ++i)
      value |= static_cast<std::uint32_t>(byte(address + i)) << (8 * i);
    return value;
  }
  void write_memory(std::uint32_t address, std::uint8_t width, std::uint32_t value) override {
    for (std::uint8_t i = 0; i < width; ++i) store(address + i, static_cast<std::uint8_t>(value >> (8 * i)));
  }
  bool read_block(std::uint32_t address, std::uint32_t count, std::uint8_t, std::uint8_t* bytes,
                  std::uint8_t* error_flags) override {
    for (std::uint32_t i = 0; i < count; ++i) {
      bytes[i] = byte(address + i);
      error_flags[i] = unreadable.count(address + i) ? 1 : 0;
    }
    return true;
  }
  void write_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) override {
    ram_writes.push_back({address, count});
    for (std::uint32_t i = 0; i < count; ++i) store(address + i, bytes[i]);
  }
  bool memory_error() override { return false; }
  void clear_memory_error() override {}
  void run_from(std::uint32_t address) override { started = address; }
  bool pause() override { return false; }
  void resume() override {}
  static constexpr std::uint32_t kProgramRoutine = 0x20000100;
  static constexpr std::uint32_t kEraseRoutine = 0x20000200;
  static constexpr std::uint32_t kBlankCheckRoutine = 0x20000300;

  // r1 the module address, r2 the length, r3 the buffer; r2 = 0 on success.
  bool wait_for_halt(std::uint32_t) override {
    const std::uint32_t at = registers[1];
    const std::uint32_t length = registers[2];
    registers[2] = 0;
    if (started == kProgramRoutine) {
      programmed.push_back({at, length});
      for (std::uint32_t i = 0; i < length; ++i) store(at + i, byte(registers[3] + i));
    } else if (started == kEraseRoutine) {
      erased.push_back({at, length});
      for (std::uint32_t i = 0; i < length; ++i) store(at + i, 0xFF);
    } else if (started == kBlankCheckRoutine) {
      for (std::uint32_t i = 0; i < length; ++i) {
        if (byte(at + i) == 0xFF) continue;
        registers[1] = at + i + 1;
        registers[2] = 1;
        break;
      }
    }
    return true;
  }

  std::uint8_t byte(std::uint32_t address) const {
    const std::uint16_t* slot = flat_slot(address);
    if (slot) return *slot ? static_cast<std::uint8_t>(*slot - 1) : canary(address);
    auto it = memory.find(address);
    return it != memory.end() ? it->second : canary(address);
  }

  struct Range {
    std::uint32_t address;
    std::uint32_t count;
  };
  void store(std::uint32_t address, std::uint8_t value) {
    if (std::uint16_t* slot = flat_slot(address)) {
      *slot = static_cast<std::uint16_t>(value + 1);
    } else {
      memory[address] = value;
    }
  }
  void clear() {
    flat.assign(flat.size(), 0);
    memory.clear();
    ram_writes.clear();
    programmed.clear();
    erased.clear();
  }

  // The modules' flash and the RAM buffer as flat arrays (0: never written).
  static constexpr std::uint32_t kFlashBytes = 0x40000;
  static constexpr std::uint32_t kRamStart = 0x20000000;
  static constexpr std::uint32_t kRamBytes = 0x10000;
  std::vector<std::uint16_t> flat = std::vector<std::uint16_t>(kFlashBytes + kRamBytes);
  std::uint16_t* flat_slot(std::uint32_t address) {
    if (address < kFlashBytes) return &flat[address];
    if (address - kRamStart < kRamBytes) return &flat[kFlashBytes + address - kRamStart];
    return nullptr;
  }
  const std::uint16_t* flat_slot(std::uint32_t address) const {
    return const_cast<FlashMemoryTarget*>(this)->flat_slot(address);
  }
  std::vector<Range> ram_writes;
  std::vector<Range> programmed;
  std::vector<Range> erased;
  std::map<std::uint32_t, std::uint8_t> memory;
  std::map<std::uint32_t, std::uint32_t> registers;
  std::map<std::uint32_t, bool> unreadable;
  std::uint32_t started = 0;
};

}  // namespace prog_program_test

// The Unicorn engine of one M-profile core: memory mapping, registers,
// running from a PC until a hook stops it, dropping translated code.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <span>
#include <vector>

#include "kvemu/cortex_m/core_config.h"

namespace kvemu::cortex_m {

class UnicornCpu {
 public:
  explicit UnicornCpu(CoreType type);  // throws std::runtime_error
  ~UnicornCpu();
  UnicornCpu(const UnicornCpu&) = delete;
  UnicornCpu& operator=(const UnicornCpu&) = delete;

  // The engine uses `memory` in place; `core_writable` FALSE keeps
  // the core from storing to it (flash).
  void map(MemoryRegion region, std::uint8_t* memory, bool core_writable);
  void map_io(MemoryRegion region, uc_cb_mmio_read_t read, uc_cb_mmio_write_t write, void* user);
  uc_hook add_hook(int type, void* callback, void* user);
  void remove_hook(uc_hook hook);

  std::uint32_t reg(int id) const;
  // Several registers in one call of the engine; `values` as long as `ids`.
  void read_registers(std::span<const int> ids, std::span<std::uint32_t> values) const;
  void set_reg(int id, std::uint32_t value);
  // Thumb state is kept: the PC is written with bit 0 set.
  void set_pc(std::uint32_t pc) { set_reg(UC_ARM_REG_PC, pc | 1u); }

  // Runs from the current PC until a hook calls stop(); FALSE when the engine failed.
  bool run();
  void stop() { uc_emu_stop(uc_); }
  void forget_code(std::uint32_t begin, std::uint32_t end);

 private:
  uc_engine* uc_ = nullptr;
  std::vector<MemoryRegion> code_regions_;
};

}  // namespace kvemu::cortex_m

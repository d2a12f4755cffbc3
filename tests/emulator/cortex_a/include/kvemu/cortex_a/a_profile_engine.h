// The Unicorn engine of one A-profile core: memory mapping, registers,
// running from a PC until a hook stops it, dropping translated code. The
// ARMv7-A core model runs A32/T32 code on it; the ARMv8-A cluster model runs
// A64 code, or AArch32 code for a core in AArch32 state.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <vector>

#include "kvemu/cortex_a/core_config.h"

namespace kvemu::cortex_a {

enum class EngineIsa : std::uint8_t {
  armv7,          // A32 and T32 on a Cortex-A7
  armv8_aarch32,  // A32 and T32 on an ARMv8-A core in AArch32 state
  armv8_aarch64,  // A64 on a Cortex-A53
};

class AProfileEngine {
 public:
  explicit AProfileEngine(EngineIsa isa = EngineIsa::armv7);  // throws std::runtime_error
  ~AProfileEngine();
  AProfileEngine(const AProfileEngine&) = delete;
  AProfileEngine& operator=(const AProfileEngine&) = delete;

  // The engine uses `memory` in place.
  void map(MemoryRegion region, std::uint8_t* memory);
  void add_hook(int type, void* callback, void* user);

  std::uint32_t reg(int id) const;
  void set_reg(int id, std::uint32_t value);
  // The 64-bit registers of the A64 engine.
  std::uint64_t reg64(int id) const;
  void set_reg64(int id, std::uint64_t value);

  // From `pc` (A32/T32: bit 0 set for Thumb state) until a hook calls stop().
  uc_err run_from(std::uint64_t pc);
  void stop() { uc_emu_stop(uc_); }
  void forget_code(std::uint32_t begin, std::uint32_t end);

 private:
  uc_engine* uc_ = nullptr;
  std::vector<MemoryRegion> code_regions_;
};

}  // namespace kvemu::cortex_a

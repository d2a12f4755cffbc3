// The Unicorn engine of one A-profile core (ARMv7-A): memory mapping,
// registers, running from a PC until a hook stops it, dropping translated code.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>

#include "kvemu/cortex_a/core_config.h"

namespace kvemu::cortex_a {

class AProfileEngine {
 public:
  AProfileEngine();  // throws std::runtime_error
  ~AProfileEngine();
  AProfileEngine(const AProfileEngine&) = delete;
  AProfileEngine& operator=(const AProfileEngine&) = delete;

  // The engine uses `memory` in place.
  void map(MemoryRegion region, std::uint8_t* memory);
  void add_hook(int type, void* callback, void* user);

  std::uint32_t reg(int id) const;
  void set_reg(int id, std::uint32_t value);

  // From `pc` (bit 0 set: Thumb state) until a hook calls stop().
  uc_err run_from(std::uint32_t pc);
  void stop() { uc_emu_stop(uc_); }
  void forget_code(std::uint32_t begin, std::uint32_t end);

 private:
  uc_engine* uc_ = nullptr;
};

}  // namespace kvemu::cortex_a

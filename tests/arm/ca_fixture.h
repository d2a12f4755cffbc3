// What the Cortex-A tests share: the emulated Cortex-A core behind the APB-AP
// of a fresh emulated target, reached over SWD or JTAG through the shift
// queue, with the Cortex-A routines behind the dispatch.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "arm_fixture.h"
#include "kvemu/cortex_a/cortex_a_core.h"

namespace kv::testing {

class CortexATest : public ArmTest {
 protected:
  // The core moves only when a test lets it.
  static kvemu::cortex_a::CoreConfig frozen() {
    kvemu::cortex_a::CoreConfig config;
    config.instructions_per_access = 0;
    return config;
  }

  // A powered link to a fresh core; the back end's core 1 is a cortex_A on AP 0.
  void plug(kvemu::cortex_a::CoreConfig config = frozen(), bool swd = true);
  // Plugged, debug enabled and halted by request (the register cache filled).
  void halted(kvemu::cortex_a::CoreConfig config = frozen(), bool swd = true);

  // The core's debug registers and memory as a debugger beside the back end
  // sees them, once the back end's queued writes have gone out.
  std::uint32_t debug_register(std::uint32_t offset);
  void set_debug_register(std::uint32_t offset, std::uint32_t value);
  void load(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> peek(std::uint32_t address, std::size_t count) const;

  // Halts a halted core again at `pc` in A32 or T32 state, as if it had stopped there.
  void halt_at(std::uint32_t pc, bool thumb);
  // Probe exchanges so far.
  std::size_t exchanges() const { return sink_ ? sink_->exchanges.size() : 0; }

  // Whether plug() wires the target's reset line to the core.
  bool wire_reset_line = true;
  std::shared_ptr<kvemu::cortex_a::CortexACore> core;
  std::unique_ptr<kvemu::arm::EmulatedTarget> target;

 private:
  std::unique_ptr<ScopedCablePort> port_;
  std::unique_ptr<EmulatorSink> sink_;
  std::unique_ptr<kv::arm::ScopedShiftPacketSink> use_;
};

std::vector<std::uint8_t> byte_pattern(std::size_t n, std::uint8_t first);

}  // namespace kv::testing

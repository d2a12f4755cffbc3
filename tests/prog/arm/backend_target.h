// The programming library's back end against an emulated Cortex-M running
// the test firmware, through the whole probe stack (kv::testing::FullStackTarget).
// A clocked core keeps pace with the stack's fake clock at a set frequency
// (or at the frequency of an oscillator model), so a measured clock means something.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "full_stack_target.h"
#include "kvemu/arm/mdm_ap.h"
#include "kvemu/arm/system_call_bus.h"
#include "kvemu/arm/trimmed_oscillator.h"
#include "kvemu/cortex_m/cortex_m_core.h"

namespace kv::testing {

struct BackendTargetConfig {
  kvemu::cortex_m::CoreType type = kvemu::cortex_m::CoreType::m4;
  // The core clock in MHz; none: a fixed slice per access.
  std::optional<double> megahertz;
  double cycles_per_instruction = 1.0;
  // One debug transfer with its share of the USB round trips. Long enough
  // that the count over two transfers resolves the clock well below 1 %.
  double access_microseconds = 250.0;
  std::optional<kvemu::arm::OscillatorConfig> oscillator;
  std::optional<kvemu::arm::MdmApConfig> mdm;
  std::optional<kvemu::arm::SystemCallConfig> system_calls;
  bool load_firmware = true;
  std::uint8_t protocol = kv::arm::kDapProtocolSwd;
};

class BackendTarget {
 public:
  // Plugs the target in, loads the firmware and sets the device records for it.
  void plug(BackendTargetConfig config);

  std::uint32_t peek_word(std::uint32_t address) const;
  std::uint32_t reset_handler() const;
  std::uint32_t demcr();

  FullStackTarget stack;
  std::shared_ptr<kvemu::cortex_m::CortexMCore> core;
  std::shared_ptr<kvemu::arm::MdmAp> mdm;
  std::shared_ptr<kvemu::arm::SystemCallBus> system_calls;
  std::shared_ptr<kvemu::arm::TrimmedOscillator> oscillator;
  std::vector<std::uint8_t> firmware;
  // Every change of the reset line, true: asserted.
  std::vector<bool> reset_line;
};

}  // namespace kv::testing

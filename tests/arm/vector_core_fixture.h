// The vector core family against the emulated accelerator: a JTAG-AP at AP 1
// whose port 0 holds the vector TAP, reached over SWD or JTAG through the
// emulated target; the device described by a DDF text (one vector core,
// vector core number 1, CUs from physical CU 16, vector unit 3).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arm_fixture.h"
#include "kvemu/arm/emulated_target.h"
#include "kvemu/vector_core/jtag_ap.h"
#include "kvemu/vector_core/vector_core.h"

namespace kv::testing {

// The description of a device with one vector core of `cus` CUs.
std::string vector_core_ddf(unsigned cus);

class VectorCoreTest : public ArmTest {
 protected:
  // The model stands still between debug instructions unless `model` says otherwise.
  static kvemu::vector_core::VectorCoreConfig model_config();

  // A powered link, the JTAG-AP selected.
  void connect(bool swd = true, unsigned cus = 64,
               kvemu::vector_core::VectorCoreConfig model = model_config());

  kvemu::vector_core::VectorCoreTap& model() { return *model_; }
  // The model's core that the device's vector core number selects.
  kvemu::vector_core::CoreState& core() { return model_->core(1); }
  kvemu::vector_core::JtagAp& jtag_ap() { return *jtag_ap_; }
  // Sends what is queued.
  static void flush();

  // Debug commands and instruction codes the model took from now on.
  void mark();
  std::vector<std::uint64_t> commands_since_mark() const;
  std::vector<std::uint16_t> codes_since_mark() const;

  std::shared_ptr<kvemu::vector_core::VectorCoreTap> model_;
  std::shared_ptr<kvemu::vector_core::JtagAp> jtag_ap_;
  std::unique_ptr<kvemu::arm::EmulatedTarget> target_;
  std::unique_ptr<EmulatorSink> sink_;
  std::unique_ptr<kv::arm::ScopedShiftPacketSink> use_;
  std::size_t commands_mark_ = 0;
  std::size_t codes_mark_ = 0;
};

}  // namespace kv::testing

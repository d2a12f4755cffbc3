/*
 * Builds the emulated device for the vector core tests and records what it was asked to do.
 * Connecting puts a vector TAP behind a JTAG-AP, attaches that to an emulated target, routes shift
 * packets to it and then brings the link up from a matching device description. The marks are
 * positions in the model's growing logs, so a test marks, acts, flushes the queue and reads what
 * was added since.
 */
#include "vector_core_fixture.h"

#include "kv/arm/dap_access.h"
#include "kv/arm/ddf_parser.h"
#include "kv/arm/shift_queue.h"

using namespace kv::arm;

namespace kv::testing {

std::string vector_core_ddf(unsigned cus) {
  return "[runControl]\n"
         "numcores=1\n"
         "core1Type=corvu2\n"
         "core1Name=VU\n"
         "core1apsel=1\n"
         "core1jtag_psel=1\n"
         "core1APU_CORE_NUM=1\n"
         "core1CORVU_NUM_CU=" +
         std::to_string(cus) +
         "\n"
         "core1CORVU_CU_LO=16\n"
         "core1vu_value=3\n";
}

kvemu::vector_core::VectorCoreConfig VectorCoreTest::model_config() {
  kvemu::vector_core::VectorCoreConfig config;
  config.cu_count = 96;
  config.vector_unit = 3;
  config.instructions_per_access = 0;
  return config;
}

void VectorCoreTest::connect(bool swd, unsigned cus, kvemu::vector_core::VectorCoreConfig model) {
  // The old sink is uninstalled before the objects it rests on are replaced, which lets a test
  // connect more than once.
  use_.reset();
  restart_units();
  model_ = std::make_shared<kvemu::vector_core::VectorCoreTap>(model);
  jtag_ap_ = std::make_shared<kvemu::vector_core::JtagAp>();
  jtag_ap_->connect(0, {model_});
  target_ = std::make_unique<kvemu::arm::EmulatedTarget>();
  target_->debug_port().attach_ap(1, jtag_ap_);
  sink_ = std::make_unique<EmulatorSink>(*target_);
  use_ = std::make_unique<ScopedShiftPacketSink>(*sink_);
  swd ? use_swd() : use_jtag();
  parse_device_description_text(vector_core_ddf(cus));
  send_shift_pattern_table();
  ASSERT_TRUE(request_debug_power_up());
  jtag_ap_select();
  // Setup traffic is sent before the mark, so it does not count in a test's log.
  flush();
  mark();
}

void VectorCoreTest::flush() { flush_queue(kDecodeAll); }

void VectorCoreTest::mark() {
  commands_mark_ = model_->executed_commands().size();
  codes_mark_ = model_->instructions().size();
}

std::vector<std::uint64_t> VectorCoreTest::commands_since_mark() const {
  const auto& all = model_->executed_commands();
  return {all.begin() + static_cast<std::ptrdiff_t>(commands_mark_), all.end()};
}

std::vector<std::uint16_t> VectorCoreTest::codes_since_mark() const {
  std::vector<std::uint16_t> codes;
  const auto& all = model_->instructions();
  // Just the low 11 bits are kept for comparison with instruction codes.
  for (std::size_t i = codes_mark_; i < all.size(); ++i) codes.push_back(all[i] & 0x7FF);
  return codes;
}

}  // namespace kv::testing

// The emulated M4 on its USB probe, reached through the whole stack of the
// programming library as it is assembled, with the test algorithms' files
// and helpers to look into the core's memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "algorithm_memory.h"
#include "emulated_m4_probe.h"
#include "kv/arm/arm_core_model.h"
#include "kv/flashprog_api.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/prog/command_language.h"
#include "kv/prog/programming_library.h"
#include "kv/prog/session_state.h"
#include "kv/transport/paradrv.h"
#include "transport_fixture.h"

extern "C" prog_execute_command_fn prog_execute_command;
extern "C" prog_clear_programming_error_fn prog_clear_programming_error;

namespace kvtest {

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline const std::string kClassic = std::string(KVALGO_DIR) + "/classic_algorithm.arp";
inline const std::string kRunning = std::string(KVALGO_DIR) + "/running_algorithm.arp";
inline const std::string kRunningOneBuffer = std::string(KVALGO_DIR) + "/running_one_buffer.arp";

// The emulated M4 with the flash controller that the test algorithms drive,
// its sectors and unlock key from their table; debugger writes to the running algorithm's
// buffers and mailboxes join the controller's trace.
inline kvemu::cortex_m::CoreConfig algorithm_m4() {
  kvemu::cortex_m::CoreConfig core = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
  kvemu::cortex_m::FlashControllerConfig flash;
  flash.register_base = KVALGO_FLASH_CONTROLLER;
  flash.sectors = KVALGO_SECTOR_RUNS;
  flash.unlock_address = KVALGO_UNLOCK_ADDRESS;
  flash.unlock_key = KVALGO_UNLOCK_KEY;
  flash.traced_debugger_writes = {
      {KVALGO_RUNNING_BUFFER_A, KVALGO_RUNNING_BUFFER_B + KVALGO_RUNNING_BUFFER_SIZE + 63}};
  core.flash_controller = flash;
  return core;
}

// A core that keeps pace with `now`: 0.5 MHz, 20 us per debugger access.
inline kvemu::cortex_m::CoreConfig clocked(kvemu::cortex_m::CoreConfig core,
                                           std::function<std::int64_t()> now) {
  kvemu::cortex_m::ClockedExecution execution;
  execution.now_microseconds = std::move(now);
  execution.megahertz = [] { return 0.5; };
  execution.access_microseconds = 20.0;
  core.clocked = execution;
  return core;
}

// A core that keeps pace with the host's real clock at the emulator's one real-time rate.
inline kvemu::cortex_m::CoreConfig real_time(kvemu::cortex_m::CoreConfig core) {
  core.clocked = kvemu::cortex_m::real_time_execution();
  return core;
}

// The emulated M4's reset and debug entry as the device settings describe them.
inline void use_emulated_m4_device() {
  kv::arm::armDeviceSettingsType& device = kv::arm::arm_device_settings();
  device.hard_reset = kv::arm::hard_reset_low_during_debug_entry;
  device.low_power_support = kv::arm::kvlp_unsupported;
  device.unsecure_support = kv::arm::unsecure_unsupported;
  device.soft_reset = kv::arm::soft_reset_aircr;
  kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;
}

class AlgorithmRig : public TransportTest {
 protected:
  explicit AlgorithmRig(kvemu::cortex_m::CoreConfig core = algorithm_m4()) : probe(std::move(core)) {
    kv::prog::assemble_programming_library();
    kv::prog::set_interface_record(&record);
    kv::prog::reset_command_table();
    probe.plug(standin.registry());
    use_emulated_m4_device();
  }
  ~AlgorithmRig() override { kv::prog::set_interface_record(nullptr); }

  void SetUp() override {
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
    kv::probe::RESET_CABLE();
    ASSERT_TRUE(kv::probe::hs_error_good());
  }

  std::int32_t execute(const std::string& line) { return prog_execute_command(line.c_str()); }

  kvemu::cortex_m::FlashController& flash() { return *probe.core().flash_controller(); }

  std::uint32_t ram_word(std::uint32_t address) {
    std::vector<std::uint8_t> b(4);
    EXPECT_TRUE(probe.core().peek(address, b));
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
  }

  // `file` with `lines` put in front (header lines may come anywhere).
  std::string variant(const std::string& name, const std::string& lines, const std::string& file = kClassic,
                      bool keep_crc = false) {
    std::string text = read_text(file);
    if (!keep_crc) text = text.substr(0, text.find('\x1a'));
    return support.write_file(name, lines + text);
  }

  bool shown(const std::string& text) const {
    for (const std::string& line : sandbox.host.output())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // Reads of the debugger in [first, last].
  std::vector<kv::testing::MemoryAccess> reads_between(std::uint32_t first, std::uint32_t last) const {
    std::vector<kv::testing::MemoryAccess> reads;
    for (const auto& access : probe.memory_accesses()) {
      if (!access.write && access.address >= first && access.address <= last) reads.push_back(access);
    }
    return reads;
  }

  kv::testing::EmulatedM4Probe probe;
  vesk_data_struct record{};
};

// The rig with a core that keeps pace with the fake clock. Waits poll it in
// steps of 10 ms: a leap to the end of each time-out would make the core idle
// through millions of instructions.
class PacedAlgorithmRig : public AlgorithmRig {
 protected:
  explicit PacedAlgorithmRig(kvemu::cortex_m::CoreConfig core = algorithm_m4())
      : AlgorithmRig(clocked(std::move(core), [this] { return sandbox.clock.now(); })) {
    sandbox.clock.set_idle_limit(10'000);
  }
};

}  // namespace kvtest

#include "emulated_server_target.h"

#include <fstream>
#include <span>
#include <sstream>
#include <utility>

#include "kv/gdbserver/command_line.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/settings_requests.h"
#include "kv/gdbserver/support_files.h"
#include "kv/gdbserver/target_connection.h"
#include "kv/gdbserver/target_settings.h"
#include "server_process.h"

namespace kv::gdbserver::testing {
namespace {

constexpr std::uint64_t kStartUpInstructions = 20000;
constexpr const char* kDeviceDescription = "dbgplug/Kelvane/supportFiles_ARM/Kvtest/K4/M4_test.DDF";

// The device description with `cores` cores, the others described as the first.
void describe_cores(const std::string& path, unsigned cores) {
  std::ifstream in(path);
  std::ostringstream out;
  for (std::string line; std::getline(in, line);) {
    out << (line.starts_with("NUMCORES=") ? "NUMCORES=" + std::to_string(cores) : line) << "\n";
    // The added cores follow this line of core 1: with cores = 3 it is followed by blocks for
    // core2 and core3, named M4_2 and M4_3.
    if (!line.starts_with("core1RAMLoadAddress=")) continue;
    for (unsigned k = 2; k <= cores; ++k) {
      const std::string key = "core" + std::to_string(k);
      out << key << "Type=cortex_M4\n"
          << key << "Name=M4_" << k << "\n"
          << key << "apsel=0\n"
          << key << "RAMLoadAddress=20000000\n";
    }
  }
  // The whole text is in memory by now; opening the same path for writing empties the file.
  in.close();
  std::ofstream(path) << out.str();
}

}  // namespace

EmulatedServerTarget::EmulatedServerTarget(kvemu::cortex_m::CoreConfig core, const char* firmware_bin,
                                           unsigned cores)
    : probe_(std::move(core)) {
  if (firmware_bin != nullptr) {
    const std::string image = kv::testing::read_file(firmware_bin);
    probe_.core().load(0, std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
    // A Cortex-M takes its stack pointer and start address from the vector table at reset, so the
    // reset comes after the load.
    probe_.core().system_reset();
  }
  const std::string program = copy_program_folder(KV_GDBSERVER, dir_.file("server"));
  folder_ = dir_.file("server/");
  if (cores > 1) describe_cores(folder_ + kDeviceDescription, cores);
  const std::string support = folder_ + "dbgplug/Kelvane/";
  usb_ = std::make_unique<kvemu::LibusbStandin>(support);
  // The firmware runs this far before the probe is plugged in, so the session meets a program
  // already under way.
  probe_.core().run_for(kStartUpInstructions);
  // A monitor command may wait a long time on the running core.
  probe_.limit_records_for_long_runs();
  probe_.plug(usb_->registry());
  record_program_path(program);
  scan_program_device_list(folder_);
  // parse_command_line gives a false value on success, hence the negation. The chain stops at the
  // first failure, so no session starts without a bound library and no halt is asked for without a
  // session.
  connected_ = !parse_command_line({"-device=kvtest_k4_m4_test"}) &&
               bind_session_library(folder_ + "dbgplug/sessionlib_arm.so") && start_target_session(folder_) &&
               session_api().target_halt() == 1;
}

EmulatedServerTarget::~EmulatedServerTarget() {
  close_target_connection();
  unbind_session_library();
}

// Reads the emulated core directly, not through the session library, so a test can compare the
// two.
std::uint32_t EmulatedServerTarget::word_at(std::uint32_t address) {
  std::uint32_t value = 0;
  probe_.core().read(address, 4, value);
  return value;
}

}  // namespace kv::gdbserver::testing

#include "emulated_server_target.h"

#include <span>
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

}  // namespace

EmulatedServerTarget::EmulatedServerTarget(kvemu::cortex_m::CoreConfig core, const char* firmware_bin)
    : probe_(std::move(core)) {
  if (firmware_bin != nullptr) {
    const std::string image = kv::testing::read_file(firmware_bin);
    probe_.core().load(0, std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
    probe_.core().system_reset();
  }
  const std::string program = copy_program_folder(KV_GDBSERVER, dir_.file("server"));
  folder_ = dir_.file("server/");
  const std::string support = folder_ + "dbgplug/Kelvane/";
  usb_ = std::make_unique<kvemu::LibusbStandin>(support);
  probe_.core().run_for(kStartUpInstructions);
  // A monitor command may wait a long time on the running core.
  probe_.limit_records_for_long_runs();
  probe_.plug(usb_->registry());
  record_program_path(program);
  scan_program_device_list(folder_);
  connected_ = !parse_command_line({"-device=kvtest_k4_m4_test"}) &&
               bind_session_library(folder_ + "dbgplug/sessionlib_arm.so") && start_target_session(folder_) &&
               session_api().target_halt() == 1;
}

EmulatedServerTarget::~EmulatedServerTarget() {
  close_target_connection();
  unbind_session_library();
}

std::uint32_t EmulatedServerTarget::word_at(std::uint32_t address) {
  std::uint32_t value = 0;
  probe_.core().read(address, 4, value);
  return value;
}

}  // namespace kv::gdbserver::testing

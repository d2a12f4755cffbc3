// The commands of the speed and contact layer that this build lacks.
#include "command_support.h"
#include "kv/unitwin/sync_and_reset.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

void refuse(const std::string& call) {
  log_command(call);
  log_line("Warning 14517 - Command not implemented.");
}

}  // namespace

bool do_sync_and_set_io_delay(std::uint32_t sync_value) {
  refuse("DO_SYNC_AND_SET_IO_DELAY($" + hex(sync_value, 8) + ")");
  return false;
}

std::uint32_t read_bdc_frequency(std::uint32_t sync_value) {
  refuse("READ_BDC_FREQUENCY($" + hex(sync_value, 8) + ")");
  return 0;
}

bool SET_SPEED_NO_RESET() {
  refuse("SET_SPEED_NO_RESET");
  return false;
}

void RESET_CABLE() { refuse("RESET_CABLE"); }

bool FORCE_BACKGROUND_MODE() {
  refuse("FORCE_BACKGROUND_MODE");
  return false;
}

bool GO_TO_BACKGROUND() {
  refuse("GO_TO_BACKGROUND");
  return false;
}

}  // namespace kv::unitwin

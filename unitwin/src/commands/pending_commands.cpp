// The commands of the contact layer that this build lacks.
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

void RESET_CABLE() { refuse("RESET_CABLE"); }

bool FORCE_BACKGROUND_MODE() {
  refuse("FORCE_BACKGROUND_MODE");
  return false;
}

}  // namespace kv::unitwin

// The host's prompt to switch the target off and on. The installed prompt
// is a seam, not unit state: reset_all_units() leaves it to its scope.
#include "command_support.h"
#include "kv/unitwin/sync_and_reset.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::int32_t kNoHostLinkAnswer = 2;

PowerCyclePrompt*& installed_prompt() {
  static PowerCyclePrompt* prompt = nullptr;
  return prompt;
}

}  // namespace

PowerCyclePrompt* set_power_cycle_prompt(PowerCyclePrompt* prompt) {
  PowerCyclePrompt* previous = installed_prompt();
  installed_prompt() = prompt;
  return previous;
}

std::int32_t ask_power_cycle(std::int32_t kind) {
  log_command("ASK_POWER_CYCLE($" + hex(static_cast<std::uint32_t>(kind), 2) + ")");
  PowerCyclePrompt* prompt = installed_prompt();
  return prompt == nullptr ? kNoHostLinkAnswer : prompt->ask_power_cycle(kind);
}

}  // namespace kv::unitwin

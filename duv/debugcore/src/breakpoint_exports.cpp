// set_breakpoint and rem_breakpoint on the current core's breakpoint table,
// only while a core answers: without one the host's breakpoint would reach
// no target.
#include "export_table.h"
#include "kv/command/breakpoints.h"
#include "kv/engine/target_connection.h"

namespace {

using kv::debugcore::byte_of;
using kv::debugcore::kFalse;
using kv::engine::guarded;
namespace cmd = kv::command;

bool place_breakpoint(std::uint32_t address) {
  if (!kv::engine::target_answers()) return false;
  if (cmd::find_breakpoint(address)) return true;
  if (cmd::add_breakpoint(address, 1)) return true;
  // The next resume asks the user whether to run without it.
  cmd::mark_breakpoints_incomplete();
  return false;
}

}  // namespace

KV_EXPORT std::uint8_t set_breakpoint(std::uint32_t address) {
  cmd::allow_hardware_breakpoints();
  return guarded("set_breakpoint", kFalse, [&] { return byte_of(place_breakpoint(address)); });
}

KV_EXPORT std::uint8_t rem_breakpoint(std::uint32_t address) {
  return guarded("rem_breakpoint", kFalse, [&] {
    if (!kv::engine::target_answers() || !cmd::find_breakpoint(address)) return kFalse;
    cmd::remove_breakpoint(address);
    return kv::debugcore::kTrue;
  });
}

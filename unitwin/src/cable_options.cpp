// The options and the interface revision, one state for the library.
#include "kv/unitwin/cable_options.h"

#include "kv/unit_state.h"

namespace kv::unitwin {
namespace {

// Holds the library's settings in one static object that is built on the first call of state().
// The setters replace a whole struct, and the getters return references into that object, so a
// reference obtained earlier shows later changes. The fast block flag is stored as the caller
// gives it; nothing here derives it from the revision.
struct OptionsState {
  ProtocolOptions protocol;
  PowerOptions power;
  InterfaceRevision revision;
  bool fast_blocks = false;
};

OptionsState& state() {
  static UnitState<OptionsState> s;
  return *s;
}

}  // namespace

const ProtocolOptions& protocol_options() { return state().protocol; }
void store_protocol_options(const ProtocolOptions& options) { state().protocol = options; }
const PowerOptions& power_options() { return state().power; }
void store_power_options(const PowerOptions& options) { state().power = options; }

std::optional<std::uint8_t> voltage_code_of(std::int32_t voltage) {
  // A negative voltage means 5 V here, while a positive value outside the list yields no code.
  if (voltage < 0) return kVoltageCode5V;
  switch (voltage) {
    case 0:
    case 2:
      return kVoltageCodeOff;
    case 3:
    case 128:
      return kVoltageCode3V;
    case 5:
    case 255:
      return kVoltageCode5V;
    default:
      return std::nullopt;
  }
}

const InterfaceRevision& interface_revision() { return state().revision; }
void set_interface_revision(InterfaceRevision revision) { state().revision = revision; }

bool has_old_firmware() {
  const InterfaceRevision& r = state().revision;
  // Revision 3.29 counts as old and 3.30 does not.
  return r.major < 3 || (r.major == 3 && r.minor < 30);
}

bool revision_has_fast_blocks(InterfaceRevision revision) {
  return revision.major >= 4 || (revision.major == 3 && revision.minor >= 20);
}

bool fast_block_capability() { return state().fast_blocks; }
void set_fast_block_capability(bool allowed) { state().fast_blocks = allowed; }

}  // namespace kv::unitwin

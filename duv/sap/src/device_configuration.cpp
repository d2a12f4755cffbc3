// The device configuration of an on-board interface: its device words, of
// which a reply cut short tells nothing.
#include <string>

#include "kv/sap/sap_commands.h"
#include "kv/sap/sapinterface.h"
#include "kv/trace_log.h"
#include "sap_state.h"

namespace kv::sap {

using sap_detail::state;

bool read_device_configuration() {
  DeviceWords words{};
  const bool replied = read_device_words(words);
  const bool complete =
      replied && reply_length() >= static_cast<std::int32_t>(kDeviceWordCount * sizeof(std::uint32_t));
  state().device_configuration = complete ? words : DeviceWords{};
  if (replied && !complete)
    debug_log("Device configuration cut short: " + std::to_string(reply_length()) + " bytes");
  return complete;
}

const DeviceWords& device_configuration() { return state().device_configuration; }

}  // namespace kv::sap

// The steps of a probe contact that every library's contact and cable reset
// share; each library's build of contact_probe and RESET_CABLE puts them
// together its own way.
#pragma once

#include <cstdint>
#include <string>

#include "kv/probe/probe_contact.h"

namespace kv::probe::contact_detail {

inline constexpr std::uint8_t kUpdateCommandBase = 128;

struct ContactState {
  bool report_probe_on_contact = true;
  bool probe_update_performed = false;
  bool swd_fallback = false;
  std::uint8_t update_command_base = kUpdateCommandBase;
  ProgrammerImageBaseNames programmer_images;
};
ContactState& contact_state();

// Clears the extended-firmware flag; with a probe port open, resets the
// handshake and packet state and answers TRUE.
bool begin_contact();
void contact_usb_probe();
void contact_programmer();
// SWD when the settings ask for it and the probe takes it, else JTAG.
void select_debug_mode();
inline constexpr const char* kContactFailedText =
    "Could not contact Kelvane Hardware Interface. Check Power and Connections.";
std::string two_digits(std::uint8_t n);

}  // namespace kv::probe::contact_detail

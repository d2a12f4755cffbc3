// The architecture selection: each export selects its probe profile, which
// enumerates the ports when the profile changes (and catches its failures).
#include "kv/unitwin/probe_profile.h"
#include "probeport.h"

namespace {

void select(std::uint32_t code) noexcept {
  try {
    kv::unitwin::select_probe_profile(*kv::unitwin::profile_of_code(code));
  } catch (...) {
  }
}

}  // namespace

extern "C" {

void set_detect_interface_to_zunfo(void) { select(kv::unitwin::kZunfoProfile); }
void set_detect_interface_to_tvx(void) { select(kv::unitwin::kTvxProfile); }
void set_detect_interface_to_arm(void) { select(kv::unitwin::kArmProfile); }
void set_detect_interface_to_ppcnexus(void) { select(kv::unitwin::kPpcNexusProfile); }
void set_detect_interface_to_mirtok(void) { select(kv::unitwin::kMirtokProfile); }
void set_detect_interface_to_dravin(void) { select(kv::unitwin::kDravinProfile); }
void set_detect_interface_to_dsc(void) { select(kv::unitwin::kDscProfile); }
void set_detect_interface_to_tvxv1(void) { select(kv::unitwin::kTvxV1Profile); }

}  // extern "C"

// The nine profiles and the selected one.
#include "kv/unitwin/probe_profile.h"

#include <array>

#include "kv/unit_state.h"
#include "kv/unitwin/port_enumeration.h"

namespace kv::unitwin {
namespace {

constexpr std::array<ProbeProfile, 9> kProfiles{{
    {kZunfoProfile, TargetT::eZunfo, "USB-TQ-12", "12", 0, false, kNoRevisionBMarker, kNoRevisionBMarker, {}},
    {kTvxProfile,
     TargetT::eTvxV234,
     "USB-TQ-TVX",
     "TVX",
     1,
     false,
     kNoRevisionBMarker,
     kNoRevisionBMarker,
     {}},
    {kPikraProfile, TargetT::ePikra, "USB-TQ-12", "12", 0, false, "Rev B", "Rev. B", {}},
    {kArmProfile, TargetT::eNorvid, "USB-TQ-ARM", "ARM", 1, true, kNoRevisionBMarker, kNoRevisionBMarker,
     "XKP"},
    {kPpcNexusProfile,
     TargetT::ePPC,
     "USB-TQ-PPCNEXUS",
     "PPCNEXUS",
     1,
     false,
     kNoRevisionBMarker,
     kNoRevisionBMarker,
     {}},
    {kMirtokProfile,
     TargetT::eMirtok,
     "USB-TQ-12",
     "12",
     0,
     false,
     kNoRevisionBMarker,
     kNoRevisionBMarker,
     {}},
    {kDscProfile, TargetT::eDSC, "USB-TQ-DSC", "DSC", 1, false, kNoRevisionBMarker, kNoRevisionBMarker, {}},
    {kDravinProfile,
     TargetT::eDravin,
     "USB-TQ-12",
     "12",
     0,
     false,
     kNoRevisionBMarker,
     kNoRevisionBMarker,
     {}},
    {kTvxV1Profile, TargetT::eTvxV1, "USB-TQ-12", "12", 0, false, kNoRevisionBMarker, kNoRevisionBMarker, {}},
}};

struct ProfileState {
  ProbeProfile profile;
  std::string_view xkp_marker = kStartXkpMarker;
};

ProfileState& state() {
  static UnitState<ProfileState> s;
  return *s;
}

}  // namespace

const ProbeProfile& probe_profile() { return state().profile; }
std::string_view xkp_marker() { return state().xkp_marker; }
std::uint32_t architecture_code() { return state().profile.code; }

std::optional<ProbeProfile> profile_of_code(std::uint32_t code) {
  for (const ProbeProfile& p : kProfiles)
    if (p.code == code) return p;
  return std::nullopt;
}

bool select_probe_profile(const ProbeProfile& profile) {
  auto& s = state();
  const bool changed = s.profile.code != profile.code;
  s.profile = profile;
  if (profile.xkp_marker) s.xkp_marker = *profile.xkp_marker;
  if (!changed) return false;
  mark_port_list_stale();
  enumerate_all_port_types();
  return true;
}

bool is_programmer_model_code(std::int32_t code, const ProbeProfile& profile) {
  if (code == profile.programmer_model_code || code == 13 || code == 14) return true;
  return profile.arm_programmer_codes && (code == 12 || code == 15 || code == 16);
}

bool admits_plain_probe_rule(const ProbeProfile& profile) {
  return profile.usb_probe_name == "USB-TQ-12" || profile.usb_probe_name == "USB-TQ-TVX";
}

}  // namespace kv::unitwin

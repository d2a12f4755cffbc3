// The nine profiles and the selected one.
#include "kv/unitwin/probe_profile.h"

#include <array>

#include "kv/unit_state.h"
#include "kv/unitwin/port_enumeration.h"

namespace kv::unitwin {
namespace {

// Fills the fields that every table row sets; the rest keep their defaults. The two helpers below
// take such a profile by value and return it extended, so they can wrap it inside the constant
// table.
constexpr ProbeProfile profile(std::uint32_t code, TargetT type, std::string_view usb_probe_name,
                               std::string_view keyword, std::int32_t programmer_code) {
  ProbeProfile p;
  p.code = code;
  p.target_type = type;
  p.usb_probe_name = usb_probe_name;
  p.architecture_keyword = keyword;
  p.programmer_model_code = programmer_code;
  return p;
}

constexpr ProbeProfile revision_b_markers(ProbeProfile p, std::string_view usb, std::string_view network) {
  p.usb_revision_b_marker = usb;
  p.network_revision_b_marker = network;
  return p;
}

constexpr ProbeProfile arm_programmer_codes(ProbeProfile p, std::string_view xkp_marker) {
  p.arm_programmer_codes = true;
  p.xkp_marker = xkp_marker;
  return p;
}

// Rows are identified by code alone: five of them share the probe name "USB-TQ-12" and keyword
// "12", so neither can select a profile.
constexpr std::array<ProbeProfile, 9> kProfiles{
    profile(kZunfoProfile, TargetT::eZunfo, "USB-TQ-12", "12", 0),
    profile(kTvxProfile, TargetT::eTvxV234, "USB-TQ-TVX", "TVX", 1),
    revision_b_markers(profile(kPikraProfile, TargetT::ePikra, "USB-TQ-12", "12", 0), "Rev B", "Rev. B"),
    arm_programmer_codes(profile(kArmProfile, TargetT::eNorvid, "USB-TQ-ARM", "ARM", 1), "XKP"),
    profile(kPpcNexusProfile, TargetT::ePPC, "USB-TQ-PPCNEXUS", "PPCNEXUS", 1),
    profile(kMirtokProfile, TargetT::eMirtok, "USB-TQ-12", "12", 0),
    profile(kDscProfile, TargetT::eDSC, "USB-TQ-DSC", "DSC", 1),
    profile(kDravinProfile, TargetT::eDravin, "USB-TQ-12", "12", 0),
    profile(kTvxV1Profile, TargetT::eTvxV1, "USB-TQ-12", "12", 0),
};

// The marker is held apart from the profile because it outlasts it: choosing a profile without one
// keeps the last marker set.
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

// An empty result is not an error: port_count_or_command then tries the code's other meanings.
std::optional<ProbeProfile> profile_of_code(std::uint32_t code) {
  for (const ProbeProfile& p : kProfiles)
    if (p.code == code) return p;
  return std::nullopt;
}

void select_probe_profile(const ProbeProfile& profile) {
  auto& s = state();
  // Compared before the assignment below overwrites the old code.
  const bool changed = s.profile.code != profile.code;
  s.profile = profile;
  if (profile.xkp_marker) s.xkp_marker = *profile.xkp_marker;
  if (!changed) return;
  // Must precede the enumeration, which refreshes only a list marked invalid. Selecting the same
  // code again stores the profile but skips both steps.
  mark_port_list_stale();
  enumerate_all_port_types();
}

// Codes 13 and 14 fit every profile. The ARM row, with model code 1, also takes 12, 15 and 16; the
// Zunfo row takes just 0, 13 and 14.
bool is_programmer_model_code(std::int32_t code, const ProbeProfile& profile) {
  if (code == profile.programmer_model_code || code == 13 || code == 14) return true;
  return profile.arm_programmer_codes && (code == 12 || code == 15 || code == 16);
}

// Decided by probe name, so six of the nine rows pass; the ARM, PPCNEXUS and DSC ones do not.
bool admits_plain_probe_rule(const ProbeProfile& profile) {
  return profile.usb_probe_name == "USB-TQ-12" || profile.usb_probe_name == "USB-TQ-TVX";
}

}  // namespace kv::unitwin

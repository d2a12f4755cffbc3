// The probe profile: the identification values of the selected target
// architecture. The port enumeration sorts USB and network devices into the
// maker's probe kinds by them, and the probe contact checks a universal
// probe's description against them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kv/probe/pirrel_header.h"

namespace kv::unitwin {

// The target kinds of the probe-firmware library.
using probe::TargetT;

inline constexpr std::uint32_t kNoArchitectureCode = 222;
inline constexpr std::uint32_t kZunfoProfile = 200;
inline constexpr std::uint32_t kTvxProfile = 201;
inline constexpr std::uint32_t kPikraProfile = 202;
inline constexpr std::uint32_t kArmProfile = 203;
inline constexpr std::uint32_t kPpcNexusProfile = 204;
inline constexpr std::uint32_t kMirtokProfile = 205;
inline constexpr std::uint32_t kDscProfile = 206;
inline constexpr std::uint32_t kDravinProfile = 207;
inline constexpr std::uint32_t kTvxV1Profile = 208;

// What every profile holds alike.
inline constexpr std::string_view kUniversalMarker = "(FS)";
inline constexpr std::string_view kFxMarker = "FX";
inline constexpr std::string_view kTraceProbeModelText = "2";
inline constexpr std::int32_t kTraceProbeModelCode = 2;
inline constexpr std::string_view kOnBoardModelText = "3";
inline constexpr std::string_view kProgrammerName = "Halberd";
inline constexpr std::string_view kTraceProbeName = "Quiver";
inline constexpr std::string_view kOnBoardName = "Lumet";
// Matches no real text.
inline constexpr std::string_view kNoRevisionBMarker = "fafhasdfuiasdhfuiasdn fico shr";
inline constexpr std::string_view kStartXkpMarker = "None-3288";

struct ProbeProfile {
  std::uint32_t code = kNoArchitectureCode;
  TargetT target_type = TargetT::eZunfo;
  std::string_view usb_probe_name = "USB-TQ-12";
  std::string_view architecture_keyword = "12";
  std::int32_t programmer_model_code = 0;
  // Model codes 12, 15 and 16 are programmers too.
  bool arm_programmer_codes = false;
  std::string_view usb_revision_b_marker = kNoRevisionBMarker;
  std::string_view network_revision_b_marker = kNoRevisionBMarker;
  // A profile that names none keeps the marker the one before it set.
  std::optional<std::string_view> xkp_marker;
};

// The selected profile's values; the start values until a selection.
const ProbeProfile& probe_profile();
std::string_view xkp_marker();
// 222 until a profile is selected.
std::uint32_t architecture_code();

// The row of `code` (200..208); nothing for any other code.
std::optional<ProbeProfile> profile_of_code(std::uint32_t code);
// Stores the values of `profile`. When its code differs from the selected
// one, the port list is enumerated again for it.
void select_probe_profile(const ProbeProfile& profile);

// Whether a device of this model code is a programmer under the profile:
// the profile's own code, 13 and 14, and 12, 15 and 16 with the ARM codes.
bool is_programmer_model_code(std::int32_t code, const ProbeProfile& profile);

// The plain-probe rule of the USB classification (a model text that begins
// with the profile's USB probe name) holds only under these profiles.
bool admits_plain_probe_rule(const ProbeProfile& profile);

}  // namespace kv::unitwin

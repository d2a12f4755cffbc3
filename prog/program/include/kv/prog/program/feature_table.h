// The named features an application under test hands over (RT) and PF
// programs: two built-in date texts and ten user slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::prog::program {

inline constexpr std::size_t kUserFeatureSlots = 10;

using FeatureBytes = std::vector<std::uint8_t>;

// "DATESTR" and "DATETIMESTR" give the local time now; an unknown name, or
// one that trims to nothing, gives no bytes.
FeatureBytes feature_value(std::string_view name);
// A new name takes the next free slot; once all are in use nothing is
// stored, replacements included. An empty name or value is never stored.
void store_feature(std::string_view name, const FeatureBytes& value);
// The user slots empty again (as when the library is loaded).
void clear_features();

// Local time texts: "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss AM".
std::string local_date_text();
std::string local_date_time_text();

}  // namespace kv::prog::program

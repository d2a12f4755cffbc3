/*
 * Holds named byte values for the feature commands and makes up two more, the local date and date
 * with time, on demand. An empty result means not found, which works because store_feature refuses
 * empty values.
 */
#include "kv/prog/program/feature_table.h"

#include <array>
#include <ctime>

#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::prog::program {
namespace {

struct Feature {
  std::string name;
  FeatureBytes value;
};

struct FeatureTable {
  std::array<Feature, kUserFeatureSlots> slots;
  std::size_t used = 0;
};

FeatureTable& table() {
  static UnitState<FeatureTable> s;
  return *s;
}

std::string local_time_text(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 64> text{};
  // strftime returns the length written, or 0 if the text does not fit, which gives an empty
  // string.
  return std::string(text.data(), std::strftime(text.data(), text.size(), format, &local));
}

// The terminating zero is part of the value: a 10-character date becomes 11 bytes.
FeatureBytes with_zero_byte(const std::string& text) {
  FeatureBytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

}  // namespace

std::string local_date_text() { return local_time_text("%Y-%m-%d"); }
std::string local_date_time_text() { return local_time_text("%Y-%m-%d %I:%M:%S %p"); }

FeatureBytes feature_value(std::string_view name) {
  const std::string key = trim_string(name);
  if (key.empty()) return {};
  // The built-in names are tested first, so a stored feature of the same name is not reached.
  if (key == "DATESTR") return with_zero_byte(local_date_text());
  if (key == "DATETIMESTR") return with_zero_byte(local_date_time_text());
  const FeatureTable& t = table();
  for (std::size_t i = 0; i < t.used; ++i)
    if (t.slots[i].name == key) return t.slots[i].value;
  return {};
}

void store_feature(std::string_view name, const FeatureBytes& value) {
  FeatureTable& t = table();
  if (name.empty() || value.empty() || t.used == kUserFeatureSlots) return;
  for (std::size_t i = 0; i < t.used; ++i) {
    if (t.slots[i].name != name) continue;
    // Replacing in place keeps names unique, so the lookup can stop at its first match.
    t.slots[i].value = value;
    return;
  }
  t.slots[t.used++] = Feature{std::string(name), value};
}

void clear_features() { table() = FeatureTable{}; }

}  // namespace kv::prog::program

// Shift-frequency delay codes: one per probe family, the larger the slower.
#pragma once

#include <cstdint>

namespace kv::transport {

struct pci_delay_structure {
  std::int32_t FX = 0;
  std::int32_t NORMAL = 0;
  std::int32_t KESSUM = 0;
  std::int32_t HALBERD = 0;
  std::int32_t QUIVER = 0;
  std::int32_t SKERRIT = 0;
  std::int32_t LUMET = 0;
  bool operator==(const pci_delay_structure&) const = default;
};

inline constexpr pci_delay_structure kDefaultSettingsPciDelays{4, 0, 0, 3, 3, 1, 0};
inline constexpr pci_delay_structure kDefaultSavedPciDelays{31, 1, 0, 31, 31, 19, 0};

// `khz` > 0; 0 is taken as 1.
pci_delay_structure calc_pci_delays(std::uint32_t khz);
pci_delay_structure min_pci_delays(const pci_delay_structure& a, const pci_delay_structure& b);
// Makes the record current and sends the fitting code to the open probe.
void set_pci_delays(const pci_delay_structure& delays);
pci_delay_structure get_pci_delays();

pci_delay_structure& settings_pci_delays();
pci_delay_structure& saved_pci_delays();
// The settings record made current without being applied.
void make_settings_pci_delays_current();
void restore_pci_delays();

}  // namespace kv::transport

// The session's information routines: versions, the maker's notice, the
// MCU information and the features a mode supports, and the host-output mute.
#pragma once

#include <cstdint>
#include <string>

namespace kv::sessionlib {

enum current_architecture_type : std::uint32_t {
  ARCHNONE = 0,
  ARCHOSTREL = 1,
  ARCHQUELV = 2,
  ARCHZUNFO = 3,
  ARCHGAVRIL = 4,
  ARCHMIRTOK = 5,
  ARCHNOARCH = 6,
  ARCHPIKRA = 7,
  ARCHARM = 8,
  ARCHPPCNEXUS = 9,
  ARCHTVXV1 = 10,
  ARCHTVXV234 = 11,
  ARCHDRAVIN = 12,
  ARCHDSC = 13,
};

const char* maker_notice();
std::uint16_t Get_API_Version();
std::uint16_t Get_VESK_Version();
// Decimal, "0"-padded to three digits, a "." after the first of exactly three: 127 is "1.27".
std::string version_text(std::uint32_t version);
std::string architecture_text(std::uint32_t architecture);

struct McuInfo {
  char* architecture;
  char* derivative;
  std::uint16_t* mcu_id;
  std::uint32_t* maximum_address;
  std::uint32_t* page_mask;
  std::uint8_t* is_simulator;
};
// The text buffers hold at least 256 bytes; nil pointers are skipped.
bool Get_MCU_info(const McuInfo& info);
// With this feature a mode switch leaves the flash as it is instead of programming the loaded image again.
inline constexpr std::int32_t kFeatureGatedImageReprogramming = 100;
bool features_supported(std::int32_t feature);

void Disable_Log_Output();
void Enable_Log_Output();

}  // namespace kv::sessionlib

// The 70 command slots of the programming command language: two letters,
// an active flag, a fixed menu group and a help text each, and the command
// menu built from them. A command runs only while its slot is active; the
// algorithm loader activates what the loaded algorithm supports and fills
// the user-function slots 19 to 24.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kv/short_str.h"

namespace kv::prog {

inline constexpr std::uint16_t kCommandSlots = 70;
inline constexpr std::uint16_t kFirstUserSlot = 19;
inline constexpr std::uint16_t kLastUserSlot = 24;

enum CommandNumber : std::uint16_t {
  kBM = 1,
  kBR = 2,
  kEB = 3,
  kEW = 4,
  kEM = 5,
  kPB = 6,
  kPW = 7,
  kPM = 8,
  kCM = 9,
  kVM = 10,
  kVR = 11,
  kUM = 12,
  kUR = 13,
  kSS = 14,
  kSM = 15,
  kHE = 16,
  kQU = 17,
  kRE = 18,
  kDE = 25,
  kVC = 26,
  kPT = 27,
  kSA = 28,
  kCS = 29,
  kPS = 30,
  kGO = 31,
  kEN = 32,
  kPR = 33,
  kSC = 34,
  kVV = 35,
  kRT = 36,
  kDF = 37,
  kPF = 38,
  kOF = 39,
  kCP = 40,
  kER = 41,
  kEO = 42,
  kUN = 43,
};

// Letters of slot 1..70 (empty outside).
ShortStr255 command_letters(std::uint16_t command);
bool command_active(std::uint16_t command);
void set_command_active(std::uint16_t command, bool on);
// Group 0..6 has a menu heading; group 7 (DE and the reserved slots) is not listed.
std::uint8_t command_group(std::uint16_t command);
// 25 blanks for a number outside 1..70.
ShortStr255 command_help_text(std::uint16_t command);
// A user-function slot (19..24) takes the algorithm file's letters and name.
void define_user_function(std::uint16_t slot, std::string_view letters, std::string_view name, bool active);

// Letters and active flags back to their defaults, then the menu rebuilt.
void restore_default_commands();

struct CommandMenuRow {
  ShortStr<90> text;
  bool active = false;
  std::uint16_t command = 0;
};
inline constexpr std::uint16_t kMenuHeadingCommand = 69;
void build_command_menu();
const std::vector<CommandMenuRow>& command_menu();

}  // namespace kv::prog

/*
 * Keeps the table of two-letter commands and the menu built from it. Command numbers count from 1
 * and select a slot that starts from the built-in defaults; the user slots can be redefined and
 * commands switched on or off. The menu holds copies of the slots' text and flags, so
 * build_command_menu() must run after such changes before they show; restore_default_commands()
 * does that itself. Numbers outside the table read as inactive, with empty letters and blank help.
 */
#include "kv/prog/command_table.h"

#include <array>
#include <string>

#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

// The group is an index into kHeadings. It is not copied into the live slots, so redefining a user
// function does not move it to another heading.
struct DefaultSlot {
  std::string_view letters;
  bool active;
  std::uint8_t group;
  std::string_view help;
};

// Equal to kHeadedGroups, so the menu loop, which runs from 0 to 6, never reaches it. DE carries
// this group and therefore works without being listed.
constexpr std::uint8_t kUnlistedGroup = 7;
constexpr std::uint8_t kHeadedGroups = 7;
constexpr std::size_t kUserNameLength = 22;
// Two leading blanks plus 23 characters make 25, the length of the blank help text.
constexpr std::size_t kUserNamePadding = 23;
constexpr std::size_t kBlankHelpLength = 25;
// The CM text names the family: "  CM Choose module ." + letters + "P  ".
constexpr std::string_view kChooseModuleHelp = "  CM Choose module .ARP  ";

// Slots 1..43; 19..24 are the user functions, 44..70 reserved.
constexpr std::array<DefaultSlot, 43> kDefaults{{
    {"BM", false, 1, "  BM Blank check module  "},
    {"BR", false, 1, "  BR Blank check range   "},
    {"EB", false, 1, "  EB Erase byte range    "},
    {"EW", false, 1, "  EW Erase word range    "},
    {"EM", false, 1, "  EM Erase module        "},
    {"PB", false, 2, "  PB Program bytes       "},
    {"PW", false, 2, "  PW Program words       "},
    {"PM", false, 2, "  PM Program module      "},
    {"CM", true, 0, kChooseModuleHelp},
    {"VM", false, 3, "  VM Verify module (All Bytes)"},
    {"VR", false, 3, "  VR Verify range        "},
    {"UM", false, 6, "  UM Upload module       "},
    {"UR", false, 6, "  UR Upload range        "},
    {"SS", true, 0, "  SS Specify Object File "},
    {"SM", false, 0, "  SM Show module         "},
    {"HE", false, 6, "  HE Help                "},
    {"QU", true, 6, "  QU Return to Debugger  "},
    {"RE", true, 0, "  RE Reset chip          "},
    {"uc", false, 5, "  "},
    {"uc", false, 5, "  "},
    {"uc", false, 5, "  "},
    {"uc", false, 5, "  "},
    {"uc", false, 5, "  "},
    {"uc", false, 5, "  "},
    {"DE", true, 7, "  DE Delay N Msecs       "},
    {"VC", false, 3, "  VC Verify CRC of Object File to Module"},
    {"PT", false, 2, "  PT Program Trim Value  "},
    {"SA", false, 6, "  SA Show Algorithm Source  "},
    {"CS", false, 0, "  CS Choose Serial File  "},
    {"PS", false, 2, "  PS Program Serial Number "},
    {"GO", true, 6, "  GO Start Code Running  "},
    {"EN", false, 1, "  EN Erase if not Blank "},
    {"PR", false, 2, "  PR Program Module Range"},
    {"SC", false, 3, "  SC Show Module CRC"},
    {"VV", false, 3, "  VV Verify Module CRC to Value"},
    {"RT", false, 4, "  RT Run Code in Test/Calibration Mode"},
    {"DF", false, 4, "  DF Display Feature Data"},
    {"PF", false, 4, "  PF Program Feature Data to Address"},
    {"OF", false, 4, "  OF Overlay Feature Data over File Data"},
    {"CP", false, 5, "  CP Chip Protect"},
    {"ER", false, 1, "  ER Erase Range"},
    {"EO", false, 1, "  EO Erase Object File Range"},
    {"UN", false, 0, "  UN Unlock"},
}};

// The position is the group number, so reordering the headings means renumbering the groups in
// kDefaults.
constexpr std::array<std::string_view, kHeadedGroups> kHeadings{
    "Configuration and Display Commands",
    "Erase and Blank Check Commands",
    "Program Commands",
    "Verify Commands",
    "Test/Calibration Commands",
    "Algorithm Specific Commands",
    "Other Commands",
};

struct Slot {
  ShortStr255 letters = "!}";
  bool active = false;
  ShortStr255 help = ShortStr255(std::string(kBlankHelpLength, ' '));
};

struct CommandTableState {
  std::array<Slot, kCommandSlots> slots;
  std::vector<CommandMenuRow> menu;
  CommandTableState() { restore_defaults(); }
  // Also run by the constructor, so a new table and a restored one hold the same letters and
  // flags.
  void restore_defaults() {
    for (std::size_t i = 0; i < kDefaults.size(); ++i) {
      slots[i].letters = kDefaults[i].letters;
      slots[i].active = kDefaults[i].active;
      slots[i].help = kDefaults[i].help;
    }
    // The help text is left out because nothing here writes it for these slots:
    // define_user_function() refuses numbers outside the user range, so the initial blanks still
    // stand.
    for (std::size_t i = kDefaults.size(); i < kCommandSlots; ++i) {
      slots[i].letters = "!}";
      slots[i].active = false;
    }
  }
};

CommandTableState& state() {
  static UnitState<CommandTableState> s;
  return *s;
}

bool in_table(std::uint16_t command) { return command >= 1 && command <= kCommandSlots; }
// The number must have been checked first; 0 would wrap to a huge index.
Slot& slot(std::uint16_t command) { return state().slots[command - 1u]; }

}  // namespace

ShortStr255 command_letters(std::uint16_t command) { return in_table(command) ? slot(command).letters : ""; }
bool command_active(std::uint16_t command) { return in_table(command) && slot(command).active; }

// Numbers outside the table are ignored. The menu shows the old flag until it is rebuilt.
void set_command_active(std::uint16_t command, bool on) {
  if (in_table(command)) slot(command).active = on;
}

// Answers from the defaults, so the user slots stay in group 5 and the reserved slots count as
// unlisted.
std::uint8_t command_group(std::uint16_t command) {
  return command >= 1 && command <= kDefaults.size() ? kDefaults[command - 1u].group : kUnlistedGroup;
}

ShortStr255 command_help_text(std::uint16_t command) {
  return in_table(command) ? slot(command).help : ShortStr255(std::string(kBlankHelpLength, ' '));
}

// Numbers outside the user slots are ignored. A name is cut to 22 characters and padded to 23, so
// at least one blank ends the help text and the menu columns line up.
void define_user_function(std::uint16_t slot_number, std::string_view letters, std::string_view name,
                          bool active) {
  if (slot_number < kFirstUserSlot || slot_number > kLastUserSlot) return;
  Slot& s = slot(slot_number);
  s.letters = letters;
  s.active = active;
  s.help = "  " + pad_right(name.substr(0, kUserNameLength), kUserNamePadding);
}

void restore_default_commands() {
  state().restore_defaults();
  build_command_menu();
}

// Builds the rows afresh, group by group: a heading that is inactive and carries its own marker
// command, then the group's slots in number order. Scanning the whole table for each group lets
// slots of one group lie apart, as BM in slot 1 and ER in slot 41 do.
void build_command_menu() {
  std::vector<CommandMenuRow>& menu = state().menu;
  menu.clear();
  for (std::uint8_t group = 0; group < kHeadedGroups; ++group) {
    menu.push_back({ShortStr<90>(kHeadings[group]), false, kMenuHeadingCommand});
    for (std::uint16_t n = 1; n <= kCommandSlots; ++n)
      if (command_group(n) == group)
        menu.push_back({ShortStr<90>(command_help_text(n).view()), command_active(n), n});
  }
}

// A rebuild replaces the rows behind this reference, so do not keep iterators or row pointers
// across build_command_menu().
const std::vector<CommandMenuRow>& command_menu() { return state().menu; }

}  // namespace kv::prog

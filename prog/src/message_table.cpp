/*
 * Turns a numeric message code into its fixed text. The position in the table is the code, counted
 * from 1, so a text inserted or removed in the middle shifts the code of every text after it.
 * message_text is the way in, and it replaces an unknown code before the table is read. The views
 * point at string literals, so a caller may keep them as long as the program runs.
 */
#include <array>

#include "kv/prog/status_output.h"

namespace kv::prog {
namespace {

// Each text fits the table's fixed slot of 65 characters.
constexpr std::array<std::string_view, kMessageCount> kMessages{
    "Unrecognizable or improper parameter value.",
    "UNDEFINED opcode encountered.",
    "Too many parameters. See HELP.",
    "Preset breakpoint encountered. ",
    "Operator interrupt.",
    "Gotil address encountered.",
    "No mapfile currently loaded.",
    "Invalid error call - consult system programmer.",
    "RAM address too large.",
    "Can't set counter in unimplemented (UU) memory.",
    "Attempt to skip next unspecified instruction.",
    "Can't set breakpoint in unimplemented (UU) memory.",
    "ERROR - data does not fit in a word.",
    "An illegal or unidentified operand was encountered.",
    "Can't access memory while running.",
    "Invalid command or parameter.",
    "Command or Parameter Invalid.",
    "MAP file also loaded.",
    "Missing file name. ",
    "No MAP file loaded.",
    "Must open capture/log file first.",
    "Second address must be greater than first.",
    "ERROR - data does not fit in a byte.",
    "ERROR - data must be in the range 1 to 8.",
    "Instructions allowed only on even byte boundaries.",
    "Assembly terminated - opcode form not valid.",
    "First parameter unrecognizable or invalid.",
    "Second parameter unrecognizable or invalid.",
    "Warning: input value is being masked to proper size.",
    "Must specify filename to capture too.",
    "Macro recording already in progress.",
    "Macrostart not allowed in a macro file.",
    "Symbol name illegal - may be interpreted as a hex number.",
    "No symbols currently defined.",
    "Command invalid while in \"running\" mode.",
    "Parameter invalid (required during MACRO playback).",
    "ERROR - data must be in the range 0 to 7.",
    "Error : Can't find macro file.",
    "Can not set both Z and N to 1.",
    "Ignoring extra parameters.",
    "Error writing to CPU register.",
    "Warning - Breakpoints set before load. Use NOBR to clear.",
    "Third parameter unrecognizable or invalid.",
    "Debug information not currently loaded.",
    "No breakpoints currently defined.",
    "Cannot access register while processor is running.",
    "Attempt to use invalid or uninitialized memory.",
    "SNAPSHOT Aborted : A logfile is not currently open.",
    "ERROR - opcode size not allowed.",
    "Command not allowed during MACRO playback.",
    "ERROR - relative address does not fit in a word.",
    "ERROR - displacement does not fit in a word.",
    "UNKNOWN INPUT -- \".\" to exit",
    "Command not allowed while RUNNING.",
    "Command aborted by user.",
    "No Help available - .HLP file not found",
    "Could not find source line.",
    "Error Opening Window - Aborting.",
    "Error loading S19 file - Aborting!!",
    "User Abort.",
    "Code Window : No object code for this source line.",
    "Out of Memory!!!",
    "Error in starting address.",
    "Error in ending address.",
    "Division by 0 not allowed.",
    "Invalid key response in transmit routine. Test Error.",
};

// This is a code, not an array index: the eighth text, at index 7, is the one about an invalid
// error call. It must be changed along with the table if that text moves.
constexpr std::int32_t kInvalidErrorCall = 8;

}  // namespace

// Code 12 reads index 11, the text about breakpoints in unimplemented memory. Codes 0, -3 and
// kMessageCount + 1 all become 8 and read index 7.
std::string_view message_text(std::int32_t code) {
  // The range test must come before the subtraction: code 0 would otherwise turn into a huge
  // unsigned index.
  if (code < 1 || code > kMessageCount) code = kInvalidErrorCall;
  // Blanks at the end of a text, as in code 4, are part of the view.
  return kMessages[static_cast<std::size_t>(code - 1)];
}

}  // namespace kv::prog

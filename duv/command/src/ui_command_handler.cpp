// The UI commands. Rows without an effect in this library are accepted and do
// nothing; the rows whose units are not part of this build yet say so.
#include <string>

#include "kv/command/command_handlers.h"
#include "kv/command/command_parser.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageRegisterWhileRunning = 46;

enum UiCommand : std::int32_t {
  kShowCode = 1180,
  kMacroStop = 1182,
  kVideoMode = 1183,
  kMacro = 1184,
  kListOn = 1185,
  kListOff = 1186,
  kRem = 1190,
  kQuit = 1192,
  kHelp = 1193,
  kVarB = 1194,
  kVarW = 1195,
  kVarL = 1196,
  kVarS = 1197,
  kLoadMap = 1199,
  kClearVar = 1201,
  kShow = 1213,
  kMacroStart = 1215,
  kMacroEnd = 1216,
  kShowPc = 1217,
  kLoadDesk = 1220,
  kShowF3 = 1221,
  kShowF6 = 1222,
  kSysInfo = 1224,
  kAsm = 1227,
  kRegisters = 1228,
  kSaveDesk = 1231,
  kRtVarB = 1235,
  kRtVarW = 1236,
  kRtVarL = 1237,
  kRtVarS = 1238,
  kColors = 1240,
  kRtCapture = 1242,
  kVar = 1243,
  kRtVar = 1244,
  kBeta = 1246,
  kTr = 1249,
  kDelay = 1250,
};

// QUIT ends the session as giving up the connection does.
[[noreturn]] void quit() {
  engine::set_connection_aborted(true);
  terminate_program();
}

void not_available_yet() {
  write_status_line("Command " + std::string(word(1)) + " is not available yet in this build.");
}

}  // namespace

void ui_command_handler() {
  switch (current_command()) {
    case kShowCode:
    case kVideoMode:
    case kListOn:
    case kListOff:
    case kHelp:
    case kVarB:
    case kVarW:
    case kVarL:
    case kVarS:
    case kLoadMap:
    case kClearVar:
    case kShow:
    case kShowPc:
    case kShowF3:
    case kShowF6:
    case kAsm:
    case kSaveDesk:
    case kRtVarB:
    case kRtVarW:
    case kRtVarL:
    case kRtVarS:
    case kColors:
    case kRtCapture:
    case kVar:
    case kRtVar:
    case kBeta:
    case kTr:
      return;
    case kMacroStop:
      return macro_stop_command();
    case kMacro:
      return macro_command();
    case kRem:
      return write_status_line(parsed_text());
    case kQuit:
      quit();
    case kMacroStart:
      return macro_start_command();
    case kMacroEnd:
      return macro_end_command();
    case kLoadDesk:
      return engine::request_refresh();
    case kSysInfo:
      return write_status_line("Function not available in 32-bit version.");
    case kRegisters:
      if (engine::run_in_progress()) engine::show_message(kMessageRegisterWhileRunning);
      return;
    case kDelay:
      return delay_command();
    default:
      return not_available_yet();
  }
}

}  // namespace kv::command

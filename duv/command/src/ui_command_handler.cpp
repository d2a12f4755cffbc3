// The UI commands. Rows without an effect in this library are accepted and do
// nothing, as is a number without a row.

#include "kv/command/command_handlers.h"
#include "kv/command/command_parser.h"
#include "kv/command/debug_symbols.h"
#include "kv/command/map_listing.h"
#include "kv/command/memory_commands.h"
#include "kv/command/ui_commands.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageRegisterWhileRunning = 46;

// Command numbers as current_command() returns them. The dump and modify numbers used in the
// switch are not listed here; they come from a header.
enum UiCommand : std::int32_t {
  kShowCode = 1180,
  kDasm = 1181,
  kMacroStop = 1182,
  kVideoMode = 1183,
  kMacro = 1184,
  kListOn = 1185,
  kListOff = 1186,
  kMap = 1187,
  kClearSymbol = 1188,
  kClearMap = 1189,
  kRem = 1190,
  kBell = 1191,
  kQuit = 1192,
  kHelp = 1193,
  kVarB = 1194,
  kVarW = 1195,
  kVarL = 1196,
  kVarS = 1197,
  kSymbol = 1198,
  kLoadMap = 1199,
  kWhereIs = 1200,
  kClearVar = 1201,
  kInfo = 1202,
  kEval = 1205,
  kTest = 1209,
  kShow = 1213,
  kLogFile = 1214,
  kMacroStart = 1215,
  kMacroEnd = 1216,
  kShowPc = 1217,
  kLoadDesk = 1220,
  kShowF3 = 1221,
  kShowF6 = 1222,
  kSysInfo = 1224,
  kUploadSrec = 1226,
  kAsm = 1227,
  kRegisters = 1228,
  kLogFileReplacing = 1230,
  kSaveDesk = 1231,
  kRtVarB = 1235,
  kRtVarW = 1236,
  kRtVarL = 1237,
  kRtVarS = 1238,
  kSnapshot = 1239,
  kColors = 1240,
  kSourcePath = 1241,
  kRtCapture = 1242,
  kVar = 1243,
  kRtVar = 1244,
  kFindVar = 1245,
  kBeta = 1246,
  kDebug1 = 1247,
  kDebugInt = 1248,
  kTr = 1249,
  kDelay = 1250,
  kHLoadMap = 1251,
  kShowPopup = 1252,
};

// The symbols changed: the host shows them in two places.
void refresh_symbol_views() {
  engine::request_refresh();
  engine::request_refresh();
}

// QUIT ends the session as giving up the connection does.
[[noreturn]] void quit() {
  // Must be set before terminate_program(), which does not come back.
  engine::set_connection_aborted(true);
  terminate_program();
}

}  // namespace

// Runs the command that the parser has current; the number selects the row and each routine
// fetches its own arguments.
void ui_command_handler() {
  switch (current_command()) {
    // These rows do the same as the default. Listing them shows that the numbers are known and
    // deliberately without effect.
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
      // Echoes the parsed text uncut, whereas SHOWPOPUP drops everything up to the first blank.
      return write_status_line(parsed_text());
    case kQuit:
      // No return is needed: quit() is [[noreturn]], so control cannot fall into the next case.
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
      // The message during a run is all this command does; with the target stopped it is silent.
      if (engine::run_in_progress()) engine::show_message(kMessageRegisterWhileRunning);
      return;
    case kDelay:
      return delay_command();
    case kDasm:
      return dasm_command();
    case kDumpBytes:
    case kDumpWords:
    case kDumpLongs:
      // One routine serves the three sizes and learns which one from the number; the modify
      // commands below work the same way.
      return dump_command(current_command());
    case kModifyBytes:
    case kModifyWords:
    case kModifyLongs:
      return mm_command(current_command());
    case kUploadSrec:
      return upload_srec_command();
    case kMap:
      return list_debug_symbols();
    case kClearSymbol:
      // Clear first, then refresh, so that the host redraws from the reduced table. CLEARMAP below
      // follows the same order but drops the loaded symbols instead of the user's.
      clear_user_symbols();
      return refresh_symbol_views();
    case kClearMap:
      clear_loaded_symbols();
      return refresh_symbol_views();
    case kBell:
      return bell_command();
    case kSymbol:
      return symbol_command();
    case kWhereIs:
      return whereis_command();
    case kInfo:
      return info_command();
    case kEval:
      return eval_command();
    case kTest:
      return test_command();
    case kLogFile:
      // False here and true for the replacing row are the sole difference between the two log file
      // commands. The target command kCapture also passes false.
      return logfile_command(false);
    case kLogFileReplacing:
      return logfile_command(true);
    case kSnapshot:
      return snapshot_command();
    case kSourcePath:
      return sourcepath_command();
    case kFindVar:
      return findvar_command();
    case kDebug1:
      return debug1_command();
    case kDebugInt:
      return debugint_command();
    case kHLoadMap:
      return hloadmap_command();
    case kShowPopup:
      return showpopup_command();
    // An unknown number is ignored without a message, unlike in the target command handler, which
    // reports "No such command."
    default:
      return;
  }
}

}  // namespace kv::command

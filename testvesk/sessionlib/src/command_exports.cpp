// Command lines, the host-output mute and the download bracket.
#include <cstdint>
#include <string>

#include "export_frame.h"
#include "export_log.h"
#include "kv/sessionlib_api.h"
#include "session_commands.h"
#include "session_downloads.h"
#include "session_information.h"
#include "session_settings.h"

using namespace kv::sessionlib;

namespace {

// Both the refusal and the failure answer of the two command exports, so a host can't tell a
// refused call from one that threw.
constexpr std::int32_t kUnrecognized = -1;

}  // namespace

// The command text is passed as the exception detail, so a warning reads "(KV.22)(the command)".
// The frame holds only a view of it, which is why the copy is a local that outlives the call.
KV_EXPORT std::int32_t execute_command(const char* command) {
  const std::string text = copied_text(command);
  return framed<std::int32_t>({22, Reentry::check, "EXECUTE_COMMAND", text}, kUnrecognized, kUnrecognized,
                              [&] {
                                export_log("EXECUTE_COMMAND: command = " + text);
                                const std::int32_t result = Execute_Command(command);
                                export_log("EXECUTE_COMMAND: result = " + std::to_string(result));
                                return result;
                              });
}

// Gives no exception detail, so a warning carries only the number 23; the command text still
// reaches the export log.
KV_EXPORT std::int32_t execute_command_quiet(const char* command) {
  return framed<std::int32_t>({23, Reentry::check, "EXECUTE_COMMAND_QUIET"}, kUnrecognized, kUnrecognized,
                              [&] {
                                export_log(" EXECUTE_COMMAND_QUIET: command =" + copied_text(command));
                                const std::int32_t result = Execute_Command_Quiet(command);
                                export_log("EXECUTE_COMMAND_QUIET: result =" + std::to_string(result));
                                return result;
                              });
}

// Reentry::none means the call is accepted from inside another export and leaves the in-routine
// flag as it was. The empty last lambda can therefore run only after an exception.
KV_EXPORT void disable_log_output() {
  framed_procedure(
      {25, Reentry::none},
      [] {
        export_log("DISABLE_LOG_OUTPUT");
        Disable_Log_Output();
      },
      [] {});
}

KV_EXPORT void enable_log_output() {
  framed_procedure(
      {26, Reentry::none},
      [] {
        export_log("ENABLE_LOG_OUTPUT");
        Enable_Log_Output();
      },
      [] {});
}

// 0 is the answer for a refused call and for an exception; any other value comes straight from
// Start_Download.
KV_EXPORT std::uint32_t start_download() {
  return framed<std::uint32_t>({31, Reentry::check, "START_DOWNLOAD"}, 0, 0, [] {
    const std::uint32_t result = Start_Download();
    export_log("START_DOWNLOAD: result = " + std::to_string(result));
    return result;
  });
}

KV_EXPORT std::uint32_t end_download() {
  return framed<std::uint32_t>({32, Reentry::check, "END_DOWNLOAD"}, 0, 0, [] {
    // Folded to exactly 1 or 0 for the host, where 0 can also mean refused or thrown.
    const std::uint32_t result = End_Download() ? 1 : 0;
    export_log("END_DOWNLOAD: result = " + std::to_string(result));
    return result;
  });
}

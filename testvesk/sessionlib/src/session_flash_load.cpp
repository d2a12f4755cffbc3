#include "session_flash_load.h"

#include <optional>
#include <vector>

#include "kv/host_services.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"
#include "session_downloads.h"
#include "session_record.h"

namespace kv::sessionlib {
namespace {

struct FlashLoadState {
  // Present from the load's start to its end.
  std::optional<std::vector<std::string>> files;
};

FlashLoadState& state() {
  static UnitState<FlashLoadState> s;
  return *s;
}

constexpr const char* kNotStarted = "Error start_flash_load was not called.";

}  // namespace

bool Start_Flash_Load() {
  debug_log("Start_Flash_Load");
  state().files.emplace();
  return true;
}

bool Add_Object_File(const std::string& name) {
  debug_log("Add_Object_File");
  if (!state().files) {
    host_error_writeln(kNotStarted);
    return false;
  }
  state().files->push_back(name);
  return true;
}

// The files' records would be programmed through the download; that end of
// the download is not carried by this library yet, so the load answers false.
bool End_Flash_Load() {
  debug_log("End_Flash_Load");
  if (!state().files) {
    host_error_writeln(kNotStarted);
    return false;
  }
  state().files.reset();
  Start_Download();
  return End_Download();
}

bool Set_Erase_Command(const std::string& command) {
  debug_log("Set_Erase_Command");
  session_record().erase_command = command;
  return true;
}

bool set_unlock_before_erase() {
  debug_log("Set_Erase_Command");
  session_record().unlock_before_erase = true;
  return true;
}

}  // namespace kv::sessionlib

#include "session_flash_load.h"

#include <optional>
#include <vector>

#include "download_image_bytes.h"
#include "erase_command.h"
#include "kv/dbinfo/per_core.h"
#include "kv/engine/target_state.h"
#include "kv/host_services.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/object_file_loader.h"
#include "kv/session/forwarding.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"
#include "session_downloads.h"
#include "session_object_load.h"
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

struct FlashLoadRecord {
  std::vector<std::uint8_t> data;
  std::uint32_t address;
};

// Object files through the session's own object-only load.
class SessionObjectLoader : public probe::ObjectFileLoader {
 public:
  bool load_object_data(std::string_view path) override { return load_file_data(path, 0); }
};

// Every record of the image as it stands, in list order.
void append_image_records(std::vector<FlashLoadRecord>& records) {
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  probe::ObjectRun bytes{};
  dbinfo::rewind_object_records();
  while (dbinfo::next_object_record(address, length, bytes))
    if (length >= 1) records.push_back({{bytes.begin(), bytes.begin() + length}, address});
}

// Every listed file must load before anything is programmed, so that no file
// is reported as programmed that was not; the first that does not load is named.
std::optional<std::string> read_listed_files(const std::vector<std::string>& files,
                                             std::vector<FlashLoadRecord>& records) {
  SessionObjectLoader loader;
  const probe::ScopedObjectFileLoader use_loader(loader);
  for (const std::string& file : files) {
    clear_download_image();
    if (!probe::load_object_file_to_list(file)) return file;
    append_image_records(records);
  }
  return std::nullopt;
}

bool fail_unloaded_file(const std::string& file) {
  abandon_download();
  host_error_writeln("Error - the object file " + file + " could not be loaded; nothing was programmed.");
  engine::push_target_state(engine::tgt_Error, "Error During Flash Programming: " + file + " not loaded.");
  return false;
}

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

bool End_Flash_Load() {
  debug_log("End_Flash_Load");
  if (!state().files) {
    host_error_writeln(kNotStarted);
    return false;
  }
  const std::vector<std::string> files = std::move(*state().files);
  state().files.reset();
  Start_Download();
  std::vector<FlashLoadRecord> records;
  if (const std::optional<std::string> unloaded = read_listed_files(files, records))
    return fail_unloaded_file(*unloaded);
  clear_download_image();
  for (const FlashLoadRecord& record : records) {
    std::uint32_t written = 0;
    session::forward_write_bytes(record.address, record.data.data(),
                                 static_cast<std::uint32_t>(record.data.size()), &written);
  }
  return End_Download();
}

// Only an erase command goes into the erase step, so a host cannot send another command there.
bool Set_Erase_Command(const std::string& command) {
  debug_log("Set_Erase_Command");
  if (!is_erase_command_line(command)) {
    host_error_writeln("Error - not an erase command; the erase command stays " +
                       session_record().erase_command + ".");
    return false;
  }
  session_record().erase_command = command;
  return true;
}

bool set_unlock_before_erase() {
  debug_log("Set_Erase_Command");
  session_record().unlock_before_erase = true;
  return true;
}

}  // namespace kv::sessionlib

#include "session_object_load.h"

#include <string>

#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
#include "kv/load/format_module.h"
#include "kv/load/load_front_end.h"

namespace kv::sessionlib {
namespace {

constexpr std::uint8_t kDebugInformationOnly = 1;

// The module opens the file and closes it again; the debug part of a load
// is not carried by this library.
bool open_through_module(std::string_view file_name) {
  dbinfo::set_load_file_name(file_name);
  const std::uint16_t number = load::detect_load_format();
  dbinfo::set_load_module(number);
  if (number == 0) {
    host_status_writeln("Error (" + std::string(file_name) + ") : File not found -or- Unknown file type.");
    return false;
  }
  const load::FormatModule& module = load::format_module(number);
  dbinfo::clear_object_records();
  load::clear_debug_information();
  module.open();
  const bool opened = dbinfo::get_load_error_code() == 0;
  if (!opened) {
    module.error_text();
    load::write_load_log_line(dbinfo::get_load_error_text().view());
  }
  module.close();
  return opened;
}

}  // namespace

bool load_file_data(std::string_view file_name, std::uint8_t mode) {
  if (mode == kDebugInformationOnly) return open_through_module(file_name);
  return load::load_file_data(file_name, load::load_type::Load_object);
}

}  // namespace kv::sessionlib

// Start-up and end of a core's front end, its load log, the file-type filter
// and the source-file name table.
#include "front_end_instance.h"

#include <map>
#include <memory>

#include "kv/current_core.h"
#include "kv/dbinfo/debug_target_access.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/load/format_module.h"
#include "kv/load/load_front_end.h"
#include "kv/load/load_front_end_form.h"
#include "kv/unit_state.h"

namespace kv::load {
namespace detail {
namespace {

struct FrontEndsState {
  std::map<std::uint32_t, std::unique_ptr<FrontEnd>> instances;
};

FrontEndsState& state() {
  static UnitState<FrontEndsState> s;
  return *s;
}

// "All Debug/Object Files | " with every module's patterns, each module's
// description, and "All Files".
std::string file_type_filter() {
  // Two strings grow side by side: the full descriptions, and the bare patterns for the combined
  // first entry. With "A|*.a" and "B|*.b" they end as "A|*.a|B|*.b" and "*.a;*.b".
  const LoadFrontEndForm& form = load_front_end_form();
  std::string filter;
  std::string patterns;
  for (std::uint16_t n = 1; n <= dbinfo::get_load_module_count(); ++n) {
    const FormatModule& module = format_module(n);
    if (!module.present()) continue;
    module.name();
    const bool srecord_row = n == static_cast<std::uint16_t>(dbinfo::debug_file_format::MAP);
    const ShortStr255 description = srecord_row && form.srecord_description != nullptr
                                        ? form.srecord_description()
                                        : module.description();
    // A description that already occurs in the filter is not listed twice. An empty one is skipped
    // here too, since find on an empty string matches at 0.
    if (filter.find(description.view()) != std::string::npos) continue;
    if (!filter.empty()) {
      filter += "|";
      patterns += ";";
    }
    filter += description.view();
    const std::size_t bar = description.view().find('|');
    if (bar != std::string_view::npos) patterns += trim_string(description.view().substr(bar + 1));
  }
  return "All Debug/Object Files | " + patterns + "|" + filter + "|All Files (*.*)|*.*";
}

// The record lists are empty when a core's front end first starts: only a
// restart empties them.
void start(FrontEnd& instance, bool empty_the_records) {
  if (dbinfo::get_load_dump_enabled()) instance.load_log.open();
  if (empty_the_records) {
    dbinfo::clear_object_records();
    clear_debug_information();
  }
  // This sets the module count that file_type_filter loops up to, so it has to come before the
  // filter is built.
  init_load_modules();
  dbinfo::set_load_file_filter(file_type_filter());
  instance.active = true;
  if (load_front_end_form().check_register_file && !dbinfo::check_register_file())
    write_status_line("Error loading register enumerations. Could not find IEEE695.INI");
}

}  // namespace

// Core 0 shares the instance of core 1. The new instance is in the map before start runs, so a
// call back into front_end() during start finds it and does not create a second one.
FrontEnd& front_end() {
  const std::uint32_t core = get_debug_info_core();
  std::unique_ptr<FrontEnd>& instance = state().instances[core == 0 ? 1 : core];
  if (!instance) {
    instance = std::make_unique<FrontEnd>();
    start(*instance, false);
    dbinfo::set_symbol_lookup_trace(false);
    dbinfo::set_small_pointer_size(2);
    dbinfo::set_large_pointer_size(4);
  }
  return *instance;
}

void log_line(std::string_view text) {
  FrontEnd& instance = front_end();
  if (dbinfo::get_load_dump_enabled() && instance.load_log.is_open()) instance.load_log.write_line(text);
}

void open_load_log_when_dumping() {
  FrontEnd& instance = front_end();
  if (dbinfo::get_load_dump_enabled() && !instance.load_log.is_open()) instance.load_log.open();
}

}  // namespace detail

using detail::front_end;

void write_load_log_line(std::string_view text) { detail::log_line(text); }

// On a core's first use front_end() starts the instance without emptying the records, and this
// call then starts it again and does empty them.
void init_load_front_end() { detail::start(front_end(), true); }

// The instance stays in the map with active off, so later calls to front_end() return it as it is.
// Only init_load_front_end sets it active again.
void finalize_load_front_end() {
  detail::FrontEnd& instance = front_end();
  instance.load_log.close();
  instance.active = false;
}

ShortStr255 get_source_file_name(std::uint32_t number) {
  const detail::FrontEnd& instance = front_end();
  if (number < 1 || number > instance.source_names.size()) return {};
  return instance.source_names[number - 1];
}

void set_source_file_name(std::uint32_t number, std::string_view name) {
  if (number < 1 || number > kMaxSourceFileNames) return;
  detail::FrontEnd& instance = front_end();
  // Growing to the highest number set leaves the entries between empty: setting entry 5 of an
  // empty table creates entries 1 to 4 without names.
  if (instance.source_names.size() < number) instance.source_names.resize(number);
  instance.source_names[number - 1] = ShortStr255(name).view();
}

// The vector keeps its size, and source_name_count is not touched.
void clear_source_file_names() {
  for (std::string& name : front_end().source_names) name.clear();
}

std::uint32_t get_source_file_name_count() { return front_end().source_name_count; }

ShortStr255 get_load_folder() { return front_end().load_folder; }
void set_load_folder(std::string_view folder) { front_end().load_folder = folder; }

}  // namespace kv::load

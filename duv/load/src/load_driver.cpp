// Detection over the module table, the load of one file and its statistics.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "diagnostic_output.h"
#include "front_end_instance.h"
#include "kv/dbinfo/dump_files.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/load/format_module.h"
#include "kv/load/load_front_end.h"
#include "kv/load/load_front_end_form.h"

namespace kv::load {
namespace {

using detail::FrontEndDiagnostic;
using detail::log_line;
using detail::run_dump;

constexpr std::uint32_t kProgramSpace = 1;
constexpr std::size_t kDumpBytesPerLine = 16;

// The staged block in "load.dat": its address, then its bytes 16 to a line.
void dump_block(FrontEndDiagnostic& dump, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  // A dump that was never opened makes this a no-op, so the load loop can call it without a test
  // of its own.
  if (!dump.is_open()) return;
  dump.write_line("");
  dump.write_line("debug_dll_load_address = " + std::string(hex_long(address).view()));
  // The inner loop also stops at the end of the data, so the last line may be short: 20 bytes give
  // a line of 16 and a line of 4.
  for (std::size_t start = 0; start < bytes.size(); start += kDumpBytesPerLine) {
    std::string line = " ";
    for (std::size_t i = start; i < bytes.size() && i < start + kDumpBytesPerLine; ++i)
      line += hex_byte(bytes[i]).view();
    dump.write_line(line);
  }
}

// False when a block failed (its error is on the status output).
bool load_object_blocks(const FormatModule& module, FrontEndDiagnostic& dump) {
  dbinfo::set_load_record_count(0);
  dbinfo::set_load_byte_count(0);
  // Any length but 0 would do here: it only carries the loop past its first test. From then on the
  // length comes from the module, and 0 means there are no more blocks.
  dbinfo::set_object_block_length(1);
  bool ok = true;
  std::array<std::uint8_t, dbinfo::kMaxObjectBlockBytes> data{};
  while (ok && dbinfo::get_object_block_length() != 0) {
    module.next_object_block();
    if (dbinfo::get_load_error_code() != 0) {
      // The module is asked for its error text first; the text is then read from the database.
      module.error_text();
      write_status_line(dbinfo::get_load_error_text().view());
      ok = false;
    }
    const std::uint16_t length = dbinfo::get_object_block_length();
    // Goes back to the loop condition, which sees the same 0 and ends the loop.
    if (length == 0) continue;
    const std::uint32_t address = dbinfo::get_object_block_address();
    dbinfo::get_object_block_data(data);
    // The buffer has room for the largest block, so the span is cut to the bytes this block holds.
    // The length must not exceed kMaxObjectBlockBytes.
    const std::span<const std::uint8_t> bytes(data.data(), length);
    if (dbinfo::PUT_OBJECT_RECORD(address, bytes)) {
      // The counts move only after the block has been stored, so a refused block is not counted.
      dbinfo::set_load_record_count(dbinfo::get_load_record_count() + 1);
      dbinfo::set_load_byte_count(dbinfo::get_load_byte_count() + length);
    } else {
      write_status_line("Error - out of memory.");
      ok = false;
    }
    dump_block(dump, address, bytes);
  }
  return ok;
}

// False when the module failed; a failed read leaves the core's database empty.
bool load_debug_information(const FormatModule& module, std::string_view file_name) {
  bool ok = true;
  module.read_debug_information();
  if (dbinfo::get_load_error_code() != 0) {
    log_line("");
    module.error_text();
    log_line(dbinfo::get_load_error_text().view());
    write_status_line(dbinfo::get_load_error_text().view());
    ok = false;
  }
  // The dumps come before the clearing below, so after a failed read they still show the records
  // that got in before the error.
  for (bool (*dump)() : {&dbinfo::dump_file_records, &dbinfo::dump_line_records, &dbinfo::dump_symbol_records,
                         &dbinfo::dump_address_records, &dbinfo::dump_type_records})
    run_dump(dump);
  dbinfo::build_line_tree();
  dbinfo::build_symbol_tree();
  dbinfo::build_address_tree();
  // Object records go as well as debug records, so a file whose debug information failed leaves no
  // blocks behind to be downloaded.
  if (!ok) {
    clear_debug_information();
    dbinfo::clear_object_records();
  }
  detail::front_end().load_folder = just_pathname(file_name);
  return ok;
}

// The load log is complete on disk after every load, whatever way it ended.
class LoadLogFlush {
 public:
  ~LoadLogFlush() { detail::front_end().load_log.flush(); }
};

}  // namespace

// Tries the modules in table order and returns the number of the first that accepts the file, so
// an earlier module wins when two would accept it. Numbers start at 1, which leaves 0 to mean that
// none did. Each module tried is closed again, including the one that matched.
std::uint16_t detect_load_format() {
  log_line("TESTING FOR VALID LOAD FILES FOR EACH EXISTING DLL");
  for (std::uint16_t n = 1; n <= dbinfo::get_load_module_count(); ++n) {
    const FormatModule& module = format_module(n);
    if (!module.present()) continue;
    module.recognise();
    module.name();
    const std::string tried = std::string(hex_byte(static_cast<std::uint8_t>(n)).view()) + " - " +
                              std::string(pad_right(dbinfo::get_load_format_name().view(), 16).view());
    if (dbinfo::get_load_error_code() == 0) {
      if (load_front_end_form().announce_detected_format)
        write_status_line(std::string(dbinfo::get_load_file_name().view()) + " detected as file type '" +
                          trim_string(dbinfo::get_load_format_name().view()) + "'.");
      log_line(tried + "Valid file found.");
      module.close();
      // The module number doubles as the format value, so the enumeration and the module table
      // must keep the same order.
      dbinfo::set_debug_file_format(static_cast<dbinfo::debug_file_format>(n));
      return n;
    }
    log_line(tried + "Valid file NOT found.");
    // The cause is fetched and logged before the module is closed and the next one tried.
    module.error_text();
    log_line(" Cause = " + std::string(dbinfo::get_load_error_text().view()));
    module.close();
  }
  log_line("");
  return 0;
}

// Runs the load in a fixed order: detect the format, clear the old data, open, read the object
// blocks, then read the debug information. The type drops a stage: Load_Debug skips the blocks,
// Load_object skips the debug information.
bool load_file_data(std::string_view file_name, load_type type) {
  if (!detail::front_end().active) return false;
  // Declared ahead of the work so that its destructor flushes the log on each return below.
  const LoadLogFlush flush_log_at_end;
  detail::open_load_log_when_dumping();
  dbinfo::set_load_file_name(file_name);
  const std::uint16_t number = detect_load_format();
  dbinfo::set_load_module(number);
  if (number == 0) {
    write_status_line("Error (" + std::string(file_name) + ") : File not found -or- Unknown file type.");
    return false;
  }
  const FormatModule& module = format_module(number);
  dbinfo::set_object_address_space(kProgramSpace);
  // Old data is dropped only once a module has accepted the file; an unknown file leaves the
  // previous records in place.
  dbinfo::clear_object_records();
  clear_debug_information();

  // Detection closed the module again, so it has to be opened afresh for reading.
  module.open();
  if (dbinfo::get_load_error_code() != 0) {
    log_line("");
    module.error_text();
    log_line(dbinfo::get_load_error_text().view());
    return false;
  }
  FrontEndDiagnostic dump("load.dat");
  if (dbinfo::get_load_dump_enabled()) dump.open();
  bool ok = true;
  if (type != load_type::Load_Debug) {
    ok = load_object_blocks(module, dump);
    run_dump(&dbinfo::dump_object_records);
  }
  if (dump.is_open()) dump.write_line("");
  dump.close();
  // Debug information is not read after a failed block, and the earlier failure remains the
  // result.
  if (ok && type != load_type::Load_object) ok = load_debug_information(module, file_name);
  module.close();
  return ok;
}

bool load_file(std::string_view file_name, load_type type) {
  if (!load_file_data(file_name, type)) {
    write_status_line("Error during load.");
    dbinfo::set_debug_info_loaded(false);
    return false;
  }
  detail::FrontEnd& instance = detail::front_end();
  // New names go after those already held. With 3 names held and 4 files read, they get numbers 4
  // to 7 and the count becomes 7. The base is read after load_file_data(), which has by then taken
  // the replaced records' names off the count.
  const std::uint32_t base = instance.source_name_count;
  const std::uint32_t files = dbinfo::get_debug_file_count();
  instance.source_name_count = std::min(base + files, kMaxSourceFileNames);
  for (std::uint32_t i = 1; i <= files; ++i) {
    if (const dbinfo::debug_file_record* record = dbinfo::get_source_file_record(i))
      set_source_file_name(base + i, record->name);
  }
  write_status_line(std::to_string(dbinfo::get_line_record_count()) + " source line records in " +
                    std::to_string(files) + " files.");
  write_status_line(std::to_string(dbinfo::get_symbol_record_count()) + " symbols defined.");
  write_status_line(std::to_string(dbinfo::get_object_byte_count()) + " object bytes loaded.");
  write_status_line("File loaded properly.");
  dbinfo::set_debug_info_loaded(true);
  return true;
}

void clear_debug_information() {
  detail::FrontEnd& instance = detail::front_end();
  // The count is unsigned, so the number taken off is limited to the count itself: 2 names held
  // and 5 records cleared leave 0 rather than a wrapped value.
  instance.source_name_count -= std::min(instance.source_name_count, dbinfo::clear_debug_records());
}

}  // namespace kv::load

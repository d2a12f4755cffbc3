// PUT_DEBUG_FILE, PUT_DEBUG_LINE and PUT_DEBUG_ADDRESS.
#include <new>

#include "kv/dbinfo/debug_text.h"
#include "kv/dbinfo/internal/debug_record_store.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "new_list_record.h"

namespace kv::dbinfo::internal {

std::uint32_t DebugRecordStore::put_file(std::string_view name, bool search) {
  DebugTextRoutine routine("PUT_DEBUG_FILE: Get source filename...");
  // With search off an equal name is stored again under a new number. With it on, the existing
  // number is returned even when the table is full, because this comes before the full check.
  if (search) {
    if (const std::uint32_t number = files_.find(name); number != 0) {
      if (debugtext_on()) debugtext_writeln("Already Found. File #" + std::to_string(number));
      return number;
    }
  }
  // Must come before add(), which returns 0 for a full table; the trace below would then follow a
  // null record.
  if (files_.full()) {
    report_full_file_table(name);
    return 0;
  }
  std::uint32_t number = 0;
  try {
    number = files_.add(name);
  } catch (const std::bad_alloc&) {
    // A failed allocation gives the same 0 as a full table, but is told only in the debug text.
    if (debugtext_on()) debugtext_writeln("Error during debug_file_new memory allocation.");
    return 0;
  }
  if (debugtext_on()) {
    debugtext_writeln("Debug Filename: Filename = " + files_.record(number)->name);
    debugtext_writeln("Debug Filename: Index = $" + hex_long(number));
    debugtext_writeln("Success.");
  }
  return number;
}

// Once per filling of the table, so that a file with thousands more names
// does not flood the status output.
void DebugRecordStore::report_full_file_table(std::string_view refused_name) {
  if (debugtext_on())
    debugtext_writeln("Error - Source file table full. Not stored: " + std::string(refused_name));
  // The debug text above names each refused file, while the status line is written for the first
  // one only, until the flag is cleared.
  if (full_file_table_reported_) return;
  full_file_table_reported_ = true;
  write_status_line("ERROR - Source file table full (" + std::to_string(kMaxSourceFiles) + " files): " +
                    std::string(refused_name) + " and any further source files are not stored.");
}

bool DebugRecordStore::put_line(std::uint32_t address, std::uint32_t file_number, std::int32_t line_number) {
  DebugTextRoutine routine("PUT_DEBUG_LINE: Source level Debug - Line number information.");
  // Insertion works on the list, so a tree built earlier is flattened first. Without a tree this
  // costs nothing.
  line_tree_to_list();
  debug_line_record* record =
      new_list_record(line_records_, lines_, "Error during debug_line_new memory allocation.");
  if (record == nullptr) return false;
  // Numbered only after the record exists, so a failed allocation leaves no gap. With a count of 0
  // the first record gets arrival 0 and the count becomes 1.
  record->arrival = counts.lines++;
  record->file_number = file_number;
  record->line_number = line_number;
  record->address = address;
  if (debugtext_on()) {
    debugtext_writeln("Debug Line: File Number = $" + hex_long(file_number));
    debugtext_writeln("Debug Line: Line Number = $" + hex_long(static_cast<std::uint32_t>(line_number)));
    debugtext_writeln("Debug Line: Address = $" + hex_long(address));
  }
  // The list sees nothing but the record, so its fields have to be filled before this call.
  const bool first = lines_.insert(*record);
  if (debugtext_on())
    debugtext_writeln(first ? "Success. Note - This is the first source line record." : "Success.");
  return true;
}

bool DebugRecordStore::put_address(std::uint32_t address, debug_symbol_record* symbol) {
  DebugTextRoutine routine("PUT_DEBUG_ADDRESS: Address of symbols (Sorted by address)...");
  // Runs ahead of the null check, so even a refused call turns an address tree back into a list,
  // and the root is null afterwards.
  address_tree_to_list();
  if (symbol == nullptr) {
    if (debugtext_on()) debugtext_writeln("Error - No symbol record for the address index.");
    return false;
  }
  debug_address_record* record =
      new_list_record(address_records_, addresses_, "Error during debug_address_new memory allocation.");
  if (record == nullptr) return false;
  // Only the pointer is kept. The address is stored beside it as given and is not compared with
  // the symbol's own address.
  record->symbol = symbol;
  record->address = address;
  if (debugtext_on()) {
    debugtext_writeln("Debug Address : $" + hex_long(address));
    debugtext_writeln("Debug Name : " + symbol->name);
  }
  // Comes last for the same reason as in put_line(): the record goes in with its address already
  // set. The result says whether it is the first entry and affects only the debug text.
  const bool first = addresses_.insert(*record);
  if (debugtext_on()) debugtext_writeln(first ? "Success1. First Address of symbol." : "Success.");
  return true;
}

}  // namespace kv::dbinfo::internal

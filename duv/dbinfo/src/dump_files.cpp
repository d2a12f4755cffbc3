/*
 * Writes the current core's records to diagnostic files, one file per kind of record. Each routine
 * passes a writer to dump, which creates the file, runs the writer and closes the file. The result
 * is false when dumps are disabled or the file is refused; system failures come out as exceptions.
 * Lines, symbols and the address index can be dumped in list or tree form, and the records are not
 * changed.
 */
#include "kv/dbinfo/dump_files.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "kv/dbinfo/diagnostic_file.h"
#include "kv/dbinfo/internal/record_tree.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/kstring.h"

namespace kv::dbinfo {
namespace {

constexpr std::size_t kBytesPerRow = 16;

template <typename Write>
bool dump(std::string_view file_name, Write write) {
  // Tested before the file is created, so a disabled dump leaves an earlier file as it was.
  if (!get_load_dump_enabled()) return false;
  std::optional<DiagnosticFile> file = DiagnosticFile::create(file_name);
  if (!file) return false;
  write(*file);
  // Closed explicitly because this writes the buffered rest and throws on failure; the destructor
  // does neither.
  file->close();
  return true;
}

// Writes rows of 16 bytes, the last one shorter: 20 bytes give a row of 16 and a row of 4. Empty
// data gives no row.
void write_byte_rows(DiagnosticFile& file, std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kBytesPerRow) {
    std::string row = " ";
    for (std::uint8_t byte : bytes.subspan(at, std::min(kBytesPerRow, bytes.size() - at)))
      row += hex_text(byte, 2);
    file.write_line(row);
  }
}

// The records in order, from the tree when the kind is in tree form.
template <typename Record, typename Visit>
void for_each_in_order(Record* list_head, Record* root, Visit visit) {
  // The form has to be settled first, because `higher` is the next record in a list but the right
  // child in a tree.
  if (root != nullptr) {
    internal::find_in_order(root, [&](const Record& r) {
      visit(r);
      // The walk stops at the first match, so answering false takes it through every record.
      return false;
    });
    return;
  }
  for (const Record* r = list_head; r != nullptr; r = r->higher) visit(*r);
}

// A line record may name a file number without a record; the text then shows the number instead of
// failing.
std::string source_file_name(std::uint32_t number) {
  const debug_file_record* file = get_source_file_record(number);
  return file != nullptr ? file->name : "(no file " + std::to_string(number) + ")";
}

}  // namespace

bool dump_object_records() {
  return dump("datalist.dat", [](DiagnosticFile& file) {
    file.write_line("Total Records = " + std::to_string(get_load_record_count()));
    file.write_line("Total Bytes = " + std::to_string(get_load_byte_count()));
    file.write_line("");
    for (const binary_object_record* block = first_object_record(); block != nullptr; block = block->next) {
      file.write_line("Address $" + hex_text(block->address, 8) + "(length=" + hex_text(block->length(), 4) +
                      ") :");
      write_byte_rows(file, block->data);
    }
  });
}

bool dump_file_records() {
  return dump("file.dat", [](DiagnosticFile& file) {
    // File numbers start at 1, and each one up to the count is expected to have a record, as the
    // result is used without a test.
    for (std::uint32_t n = 1; n <= get_debug_file_count(); ++n)
      file.write_line(" " + hex_text(n, 8) + "  " + get_source_file_record(n)->name);
  });
}

bool dump_line_records() {
  return dump("line.dat", [](DiagnosticFile& file) {
    for_each_in_order(get_line_list_head(), get_line_root(), [&](const debug_line_record& line) {
      file.write_line(hex_text(line.address, 8) + " " + source_file_name(line.file_number) + "/" +
                      std::string(pad_left(std::to_string(line.line_number), 5).view()));
    });
  });
}

bool dump_symbol_records() {
  return dump("symbol.dat", [](DiagnosticFile& file) {
    for_each_in_order(get_symbol_list_head(), get_symbol_root(), [&](const debug_symbol_record& main) {
      // The list and the tree hold only the first record of a name, so the others are reached
      // through its chain.
      for (const debug_symbol_record* s = &main; s != nullptr; s = s->same_name_next) {
        file.write_line(hex_text(s->major_attribute, 2) + "-" + hex_text(s->type_number, 4) + " " +
                        hex_text(s->scope_start, 8) + "..." + hex_text(s->scope_end, 8) + " " +
                        hex_text(static_cast<std::uint32_t>(s->address), 8) + " " + s->name);
      }
    });
  });
}

bool dump_address_records() {
  return dump("address.dat", [](DiagnosticFile& file) {
    for_each_in_order(get_address_list_head(), get_address_root(), [&](const debug_address_record& entry) {
      // An index entry has no name or type of its own; both come from its symbol, which must be
      // set.
      const debug_symbol_record& s = *entry.symbol;
      file.write_line(hex_text(entry.address, 8) + " " + hex_text(s.major_attribute, 4) + "-" +
                      hex_text(s.type_number, 4) + " " + s.name);
    });
  });
}

bool dump_type_records() {
  return dump("type.dat", [](DiagnosticFile& file) {
    // Types have no tree form, so their list can be walked directly at any time.
    for (const debug_type_record* type = get_type_list_head(); type != nullptr; type = type->next) {
      file.write_line("T" + hex_text(type->type_number, 4) + "(" + hex_text(type->type_code, 4) + ") " +
                      type->name);
      // Not every type has further data; without it the heading line stands alone.
      if (type->more != nullptr) write_byte_rows(file, type->more->bytes);
    }
  });
}

}  // namespace kv::dbinfo

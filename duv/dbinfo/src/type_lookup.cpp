/*
 * Finds the record that finally describes a type number, by following references through the
 * current core's record store. Numbers below 256 are type codes without a record, so they end the
 * walk and give null when passed in directly.
 */
#include "kv/dbinfo/type_lookup.h"

#include "kv/dbinfo/internal/core_instance.h"

namespace kv::dbinfo {
namespace {

constexpr std::uint32_t kFirstTypeRecordNumber = 256;

bool names_another_type(const debug_type_record& record, debug_file_format format) {
  return format == debug_file_format::ELFDWARF &&
         (record.type_code == type_code::type_name || record.type_code == type_code::qualifier);
}

}  // namespace

debug_type_record* find_type_record(std::uint32_t type_number) {
  internal::CoreInstance& instance = internal::current_core_instance();
  const internal::DebugRecordStore& records = instance.records;
  // A chain that visits more numbers than have a record has come back on itself.
  std::size_t steps_left = records.type_number_count();
  debug_type_record* record = nullptr;
  for (std::uint32_t type = type_number; type >= kFirstTypeRecordNumber; --steps_left) {
    record = records.find_type(type);
    if (record == nullptr || steps_left == 0) return nullptr;
    // In ELF/DWARF, if 300 is a type name for 301 and 301 has type code 5, the walk ends with the
    // record of 301.
    type = names_another_type(*record, instance.format) ? record->more->referenced_type : record->type_code;
  }
  return record;
}

}  // namespace kv::dbinfo

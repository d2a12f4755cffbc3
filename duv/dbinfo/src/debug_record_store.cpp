/*
 * Empties a record store in one go and cuts overlong extension data to the size limit, with a
 * warning on the status output.
 */
#include "kv/dbinfo/internal/debug_record_store.h"

#include <string>

#include "kv/host_services.h"

namespace kv::dbinfo::internal {

void limit_extension_bytes(dynamic_byte_array& bytes, std::string_view owner) {
  if (bytes.size() <= kMaxExtensionBytes) return;
  write_status_line("WARNING - Extension data of " + std::string(owner) + " has " +
                    std::to_string(bytes.size()) + " bytes; only the first " +
                    std::to_string(kMaxExtensionBytes) + " are kept.");
  bytes.resize(kMaxExtensionBytes);
}

std::uint32_t DebugRecordStore::clear() {
  reset_counts();
  // Taken before the file table is emptied, because this count is the result.
  const std::uint32_t names_freed = files_.count();
  files_.clear();
  full_file_table_reported_ = false;
  type_head_ = type_tail_ = nullptr;
  first_type_by_number_.clear();
  type_records_.clear();
  // Nil roots mean list form, so the emptied kinds are ready to take new records.
  line_root_ = nullptr;
  symbol_root_ = nullptr;
  address_root_ = nullptr;
  lines_.clear();
  line_records_.clear();
  addresses_.clear();
  address_records_.clear();
  symbols_.clear();
  last_symbol_ = nullptr;
  symbol_records_.clear();
  return names_freed;
}

}  // namespace kv::dbinfo::internal

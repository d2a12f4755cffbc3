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

void DebugRecordStore::clear() {
  reset_counts();
  files_.clear();
  full_file_table_reported_ = false;
  type_head_ = type_tail_ = nullptr;
  type_records_.clear();
  lines_.clear();
  line_records_.clear();
  addresses_.clear();
  address_records_.clear();
  symbols_.clear();
  last_symbol_ = nullptr;
  symbol_records_.clear();
}

}  // namespace kv::dbinfo::internal

/*
 * Packs a stack usage into an extra-information record, low byte first, and reads it back: 0x0123
 * is stored as 0x23, 0x01.
 */
#include "kv/dbinfo/debug_records.h"

namespace kv::dbinfo {

std::unique_ptr<extra_info_record> make_stack_usage_record(std::uint16_t stack_usage) {
  auto record = std::make_unique<extra_info_record>();
  record->kind = kExtraInfoStackUsage;
  record->bytes = {static_cast<std::uint8_t>(stack_usage), static_cast<std::uint8_t>(stack_usage >> 8)};
  return record;
}

std::uint16_t stack_usage_of(const extra_info_record& record) {
  // A result of 0 can also mean another kind or too few bytes.
  if (record.kind != kExtraInfoStackUsage || record.bytes.size() < 2) return 0;
  return static_cast<std::uint16_t>(record.bytes[0] | (record.bytes[1] << 8));
}

}  // namespace kv::dbinfo

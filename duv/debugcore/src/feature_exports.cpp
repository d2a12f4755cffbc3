// special_features, whose guard writes warning lines instead of the exception flag.
#include "export_table.h"
#include "feature_rows.h"
#include "kv/engine/debugger_api.h"

using kv::debugcore::byte_of;

KV_EXPORT std::uint8_t special_features(std::uint32_t code, std::uint8_t set_feature, void* data) {
  return byte_of(
      kv::engine::special_features_request(code, set_feature != 0, data, kv::debugcore::run_feature_row));
}

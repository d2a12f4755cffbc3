#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/target_settings.h"

namespace kv::gdbserver {

// The session library owns the current core; without an answer it is core 1.
std::int32_t current_core() {
  u32 number = 0;
  if (session_api().special_features(KV_FEATURE_CURRENT_CORE, 0, &number) == 0) return 1;
  const auto core = static_cast<std::int32_t>(number);
  return core >= 0 && core < kMaxCores ? core : 1;
}

void select_core(std::int32_t core) {
  u32 number = static_cast<u32>(core);
  session_api().special_features(KV_FEATURE_CURRENT_CORE, 1, &number);
}

}  // namespace kv::gdbserver

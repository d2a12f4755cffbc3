#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/target_settings.h"

namespace kv::gdbserver {
namespace {

constexpr u32 kSelectCoreFeature = 0x40000050;

}  // namespace

std::int32_t current_core() {
  const std::int32_t core = target_settings().current_core;
  return core >= 0 && core < kMaxCores ? core : 1;
}

void select_core(std::int32_t core) {
  target_settings().current_core = core;
  u32 number = static_cast<u32>(core);
  session_api().special_features(kSelectCoreFeature, 1, &number);
}

}  // namespace kv::gdbserver

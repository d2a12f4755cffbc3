// The current core's family as the dispatch units see it.
#pragma once

#include "kv/arm/arm_dispatch.h"

namespace kv::arm::arm_detail {

// Operations that a family of some kind has no routine for, whatever class
// serves the kind: the dispatch gives their default instead.
enum class KindOperation : std::uint8_t {
  core_register64,
  watchpoints,
  close_core,
  arm_instruction_state,
  data_doublelong,
  reset_vector_catch,
};

// The current core's family, or one with every default when the current
// core's kind lacks `operation`.
CoreFamily& family_having(KindOperation operation);

}  // namespace kv::arm::arm_detail

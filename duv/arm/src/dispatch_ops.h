// The routines of the current core's family, for the dispatch units.
#pragma once

#include <type_traits>

#include "kv/arm/arm_dispatch.h"

namespace kv::arm_detail {

// The installed routines of the current core's family; all empty for a
// family that is not installed and for core_unknown.
const CoreFamilyOps& current_family_ops();

// Calls the family's routine, or gives the default (0, FALSE, nothing) when
// the family lacks it.
template <typename R, typename... P, typename... A>
R call_family(R (*CoreFamilyOps::*op)(P...), A... args) {
  R (*routine)(P...) = current_family_ops().*op;
  if constexpr (std::is_void_v<R>) {
    if (routine) routine(args...);
  } else {
    return routine ? routine(args...) : R{};
  }
}

}  // namespace kv::arm_detail

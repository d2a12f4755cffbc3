/*
 * Holds the trim settings in one shared record, handed out by reference.
 */
#include "kv/prog/arm/trim_state.h"

#include "kv/unit_state.h"

namespace kv::prog {

TrimSettings& trim_settings() {
  static UnitState<TrimSettings> s;
  return *s;
}

}  // namespace kv::prog

/*
 * Passes a target state on to the engine, with its text copied into a ShortStr255 first.
 */
#include "kv/engine/target_state.h"
#include "kv/prog/library_services.h"

namespace kv::prog {

void push_target_state_all_cores(std::int32_t state, std::string_view text) {
  const ShortStr255 copy(text);
  engine::push_target_state(static_cast<engine::target_state_type>(static_cast<std::uint32_t>(state)),
                            copy.view());
}

}  // namespace kv::prog

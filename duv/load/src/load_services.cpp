/*
 * Gives the load code one replaceable object for its calls into the engine. The methods here
 * forward to engine functions, and load_services() returns the installed object or, while none is
 * installed, a default one made on first need. The installed object is not owned here and must
 * outlive its use.
 */
#include "kv/load/load_services.h"

#include "kv/engine/connection_services.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"

namespace kv::load {
namespace {

LoadServices* installed_services = nullptr;

}  // namespace

void LoadServices::invalidate_memory_cache() { engine::set_cache_lines_valid(false); }
// The engine:: qualifier matters: without it the name would find this method and the call would
// recurse.
void LoadServices::request_refresh() { engine::request_refresh(); }
void LoadServices::refresh_after_stop() { engine::connection_services().refresh_after_stop(); }
void LoadServices::show_message(std::uint32_t number) { engine::show_message(number); }
void LoadServices::show_interpreter_message(std::uint16_t number) {
  engine::show_interpreter_message(number);
}

LoadServices& load_services() {
  static LoadServices defaults;
  return installed_services != nullptr ? *installed_services : defaults;
}

LoadServices* set_load_services(LoadServices* services) {
  LoadServices* previous = installed_services;
  installed_services = services;
  return previous;
}

}  // namespace kv::load

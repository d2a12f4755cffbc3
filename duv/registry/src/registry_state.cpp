/*
 * Keeps this library copy's registry record and lets tests change its key and lock wait or reset
 * it.
 */
#include "registry_state.h"

#include <sys/shm.h>

#include "kv/internal/registry_controls.h"
#include "kv/unit_state.h"

namespace kv::registry {
namespace registry_detail {

namespace {

void detach_keeping_key(RegistryState& s) {
  if (s.address != nullptr) ::shmdt(s.address);
  // Assigning a fresh record would bring back the default key, so it is saved first; the lock wait
  // does return to its default.
  const std::int32_t key = s.key;
  s = RegistryState{};
  s.key = key;
}

}  // namespace

RegistryState& registry_state() {
  static UnitState<RegistryState> state{&detach_keeping_key};
  return *state;
}

}  // namespace registry_detail

void internal::detach_shared_probe_registry() {
  registry_detail::detach_keeping_key(registry_detail::registry_state());
}

void internal::set_shared_probe_registry_key(std::int32_t key) {
  // An attached segment and an open semaphore stay in use; the new key counts from the next open.
  registry_detail::registry_state().key = key;
}

std::int32_t internal::shared_probe_registry_key() { return registry_detail::registry_state().key; }

void internal::set_registry_lock_wait_ms(std::uint32_t ms) {
  registry_detail::registry_state().lock_wait_ms = ms;
}

}  // namespace kv::registry

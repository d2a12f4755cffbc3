// Test-only controls of the shared probe registry.
#pragma once

#include <cstdint>

namespace kv::registry::internal {

// Detaches and forgets the segment and the semaphore ids; the key stays.
void detach_shared_probe_registry();
// The System V key of both objects from now on (tests use keys of their own
// so that they meet neither the product's registry nor each other).
void set_shared_probe_registry_key(std::int32_t key);
std::int32_t shared_probe_registry_key();
// The lock wait from now on (tests stop a holder and wait only briefly).
void set_registry_lock_wait_ms(std::uint32_t ms);

}  // namespace kv::registry::internal

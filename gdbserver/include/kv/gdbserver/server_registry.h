// The running-server registry: two servers must not serve one port on one
// address. A server claims byte 0 of a 1000-byte System V segment keyed by
// its port and address before its servers start; a second server finds it
// taken. One semaphore set under a fixed key, shared by every server on the
// machine, guards every segment: semaphore 0 is the lock, semaphore 1 counts
// the servers attached to a segment (with undo, so a killed server leaves
// the count). The last server to leave removes the semaphore set; the last
// one to leave a segment removes the segment.
//
// Both objects are created for the owner only (0600); an existing one that
// another user owns or that group or others may use is refused, and the
// claim fails.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::gdbserver {

inline constexpr std::int32_t kRegistrySemaphoreKey = 0x31410000;
inline constexpr std::uint32_t kRegistrySegmentSize = 1000;
inline constexpr int kRegistryClaimTries = 8;
inline constexpr std::uint32_t kRegistryClaimPauseMs = 500;

// The number after the last "." of an address; 0 when there is no "." or
// that part is no decimal number.
std::uint32_t last_address_group(std::string_view address);
// port | last address group << 16 | 0x31000000.
std::int32_t registry_slot_key(std::uint16_t port, std::string_view address);

// One try: true when this process now owns the slot of `key`.
bool claim_registry_slot(std::int32_t key);
// Up to kRegistryClaimTries tries, kRegistryClaimPauseMs apart (through the
// time base); false when every try failed.
bool claim_registry_slot_with_retries(std::int32_t key);
// At program end: detaches (the segment goes when nobody is attached any
// more) and removes the semaphore set when no server is attached anywhere.
void release_server_registry();

namespace internal {
// Tests use keys of their own so that they meet no real server.
void set_registry_semaphore_key(std::int32_t key);
// How long a claim waits for the lock (a holder that is stopped keeps it).
void set_registry_lock_wait_ms(std::uint32_t ms);
}  // namespace internal

}  // namespace kv::gdbserver

// The shared probe registry: one 4096-byte System V segment and one System V
// semaphore under a fixed key, shared by every process on the machine that
// loads the libraries. Each process records the USB probe it has open in a
// free slot; the IDE host leaves its host-link identifier there.
//
// Both objects are created for the owner only (0600), and an existing one is
// used only when it belongs to this user and nobody else may touch it: what
// lies in the segment decides which host the host link talks to.
//
// Every read and write holds the semaphore; when it cannot be taken within
// the lock wait (a holder that is stopped, not dead) the access fails with a
// status line instead of going on unprotected or hanging. The semaphore is
// never removed by a library copy: SEM_UNDO already frees the lock of a
// process that dies, and removing it under other processes would split them
// onto different locks.
//
// A claimed slot records its owner's process id after its text. A release
// empties only this process's slots, and a claim first empties the slots of
// owners that are gone, so a crashed process does not keep its probe taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/packed.h"
#include "kv/short_str.h"

namespace kv::registry {

inline constexpr std::int32_t kSharedProbeRegistryKey = 0x68EC4D48;
inline constexpr std::uint32_t kSharedProbeRegistrySize = 4096;
inline constexpr std::uint32_t kRegistrySlotCount = 4;
inline constexpr std::uint32_t kRegistrySlotTextSize = 169;

// The byte layout of the segment. Slots stay where every other copy writes
// them (900 + 200 x (n - 1)); the identifier field ends where slot 1 begins,
// so the longest identifier is 799 characters plus its terminator. The
// owner's process id (this machine's byte order) sits in the unused bytes
// behind the text; 0 means the owner is not known.
struct KV_PACKED RegistrySlotArea {
  char text[kRegistrySlotTextSize];
  std::uint8_t unused_after_text[3];
  std::int32_t owner_pid;
  std::uint8_t unused[24];
};
KV_CHECK_RECORD(RegistrySlotArea, 200);
KV_CHECK_OFFSET(RegistrySlotArea, owner_pid, 172);

struct KV_PACKED SharedProbeRegistryLayout {
  std::uint8_t reserved[100];
  char shared_identifier[800];
  RegistrySlotArea slots[kRegistrySlotCount];
  std::uint8_t reserved_tail[kSharedProbeRegistrySize - 1700];
};
KV_CHECK_RECORD(SharedProbeRegistryLayout, kSharedProbeRegistrySize);
KV_CHECK_OFFSET(SharedProbeRegistryLayout, shared_identifier, 100);
KV_CHECK_OFFSET(SharedProbeRegistryLayout, slots, 900);
KV_CHECK_OFFSET(SharedProbeRegistryLayout, slots[1], 1100);
KV_CHECK_OFFSET(SharedProbeRegistryLayout, slots[2], 1300);
KV_CHECK_OFFSET(SharedProbeRegistryLayout, slots[3], 1500);
KV_CHECK_OFFSET(SharedProbeRegistryLayout, reserved_tail, 1700);

inline constexpr std::uint32_t kSharedIdentifierOffset =
    offsetof(SharedProbeRegistryLayout, shared_identifier);
inline constexpr std::uint32_t kSharedIdentifierFieldSize =
    sizeof(SharedProbeRegistryLayout::shared_identifier);
// Offset of slot n (1..4).
constexpr std::uint32_t registry_slot_offset(std::uint32_t n) { return 900 + 200 * (n - 1); }
constexpr std::uint32_t registry_slot_owner_offset(std::uint32_t n) {
  return registry_slot_offset(n) + offsetof(RegistrySlotArea, owner_pid);
}

// How long an access waits for the lock before it fails.
inline constexpr std::uint32_t kRegistryLockWaitMs = 2000;

// Load of a library copy: create_semaphore, then attach_shared_memory.
void init_shared_probe_registry();
// Unload: release_shared_memory; the semaphore and the segment stay.
void finalize_shared_probe_registry();

// Creates the semaphore (value 1) or opens the existing one; false when
// neither works or the existing one is not privately ours.
bool create_semaphore();
// Removes the semaphore for every process; the next lock anywhere recreates it.
bool remove_semaphore();
// Waits while another process holds the lock, at most the lock wait. A
// semaphore that has gone is recreated once; false (with a status line when
// the wait ran out) when the lock still cannot be taken.
bool lock_shared_memory();
void unlock_shared_memory();

bool attach_shared_memory();
bool detach_shared_memory();
// Detaches when attached (logging either way) and clears the attached flag.
void release_shared_memory();
bool shared_memory_attached();

// Copies text and its terminator to the segment, at most `max` bytes (never
// past the segment's end), under the lock. The offset, or 0 on failure.
std::uint32_t write_shared_memory_string(std::string_view text, std::uint32_t offset, std::uint32_t max);
// Up to `max` bytes or the first zero, under the lock; empty on failure.
std::string read_shared_memory_string(std::uint32_t offset, std::uint32_t max);
// The host's identifier as stored (at most 800 characters: a text of 800
// characters had no terminator inside its field).
std::string read_shared_identifier();

// Slots 1..4; other numbers read empty and write nothing. A plain write
// leaves the slot without a known owner.
ShortStr255 read_registry_slot(std::uint32_t n);
void write_registry_slot(std::string_view text, std::uint32_t n);
// The process that claimed slot n; 0 when not known (or n is not a slot).
std::int32_t read_registry_slot_owner(std::uint32_t n);
// Empties the slots whose owner is gone, then writes the text into the first
// empty slot with this process as its owner, all under one hold of the lock;
// the slot taken, or 0 when all four hold text (or no lock).
std::uint32_t claim_registry_slot(std::string_view text);
// Empties every slot of this process whose serial field equals the trimmed
// serial (case-sensitive); no other comma field counts, and other processes'
// slots stay. The number of slots emptied; nothing for an empty serial.
std::uint32_t release_registry_slot(std::string_view serial);
// The serial field of a slot text, trimmed: the third comma field of the
// maker's identification texts (first field "Kelvane"), else the first field
// (a device made for another firm names itself there).
std::string registry_slot_serial(std::string_view slot_text);

}  // namespace kv::registry

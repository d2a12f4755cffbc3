// The API lock: one re-entrant lock per library copy that exports take on
// entry and give back on every way out, so two host threads never run inside
// at once. The in-routine flag is a flag, not a counter: a nested leave by
// the owning thread clears it while the outer section still holds the lock.
#pragma once

namespace kv {

// Created when the library loads, freed when it unloads; before and after,
// enter and leave do nothing.
void create_api_lock();
void free_api_lock();

// Writes "ERROR in VESK_DECL : ALREADY IN ROUTINE 48329043252" to the debug
// log when a caller is already inside (this thread or another), then waits.
void enter_api_lock();
void leave_api_lock();
bool in_routine_flag();

class ApiLockSection {
 public:
  ApiLockSection() { enter_api_lock(); }
  ~ApiLockSection() { leave_api_lock(); }
  ApiLockSection(const ApiLockSection&) = delete;
  ApiLockSection& operator=(const ApiLockSection&) = delete;
};

}  // namespace kv

#include "kv/api_lock.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "kv/trace_log.h"

namespace kv {
namespace {

// Not unit state: the lock lives from load to unload, across test resets.
std::unique_ptr<std::recursive_mutex>& lock_object() {
  static std::unique_ptr<std::recursive_mutex> lock;
  return lock;
}

// Read without the lock, for the diagnostic line only.
std::atomic<bool> in_routine{false};

}  // namespace

void create_api_lock() {
  if (!lock_object()) lock_object() = std::make_unique<std::recursive_mutex>();
}

void free_api_lock() {
  lock_object().reset();
  in_routine = false;
}

void enter_api_lock() {
  std::recursive_mutex* lock = lock_object().get();
  if (lock == nullptr) return;
  if (in_routine) debug_log("ERROR in VESK_DECL : ALREADY IN ROUTINE 48329043252");
  lock->lock();
  in_routine = true;
}

void leave_api_lock() {
  std::recursive_mutex* lock = lock_object().get();
  if (lock == nullptr) return;
  in_routine = false;
  lock->unlock();
}

bool in_routine_flag() { return in_routine; }

}  // namespace kv

// The thread list from the kernel's task lists in target memory. Counts and
// pointers come from a target that may be inconsistent (a list that loops,
// counts that are never reached), so the walk has bounds of its own: it runs
// under the packet lock.
#include <unordered_set>

#include "freertos_probe.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/target_words.h"

namespace kv::gdbserver {
namespace {

// List_t: the item count, then the end marker at 8 with its next pointer at 12.
constexpr std::uint32_t kListBytes = 20;
constexpr std::uint32_t kListEndOffset = 8;
// The end marker's item value: the largest delay.
constexpr std::uint32_t kEndMarkerValue = 0xFFFFFFFF;
// ListItem_t: the next pointer at 4, the owning task's control block at 12.
constexpr std::uint32_t kItemNextOffset = 4;
constexpr std::uint32_t kItemOwnerOffset = 12;
constexpr std::uint32_t kTaskNameOffset = 52;
constexpr std::uint32_t kTaskNameBytes = 10;

// Far beyond what a kernel on such a target runs or configures.
constexpr std::size_t kMaxThreads = 1024;
constexpr std::uint32_t kMaxReadyLists = 256;

// Walks lists until one shows the kernel inconsistent: an end marker without
// its marker value, a count larger than the list, an item or a task met
// twice, more tasks than the bound. The tasks found up to there stay.
class TaskListWalk {
 public:
  explicit TaskListWalk(std::vector<ThreadRecord>& threads) : threads_(threads) {}

  // False when target memory could not be read.
  bool walk(std::uint32_t list) {
    if (inconsistent_) return true;
    const std::optional<std::uint32_t> count = read_target_word(list);
    const std::uint32_t end_marker = list + kListEndOffset;
    const std::optional<std::uint32_t> marker_value = read_target_word(end_marker);
    if (!count || !marker_value) return false;
    if (*marker_value != kEndMarkerValue) return stop();
    std::uint32_t item = end_marker;
    for (std::uint32_t n = 0; n < *count; ++n) {
      if (threads_.size() >= kMaxThreads) return stop();
      const std::optional<std::uint32_t> next = read_target_word(item + kItemNextOffset);
      if (!next) return false;
      item = *next;
      if (item == end_marker || !items_.insert(item).second) return stop();
      const std::optional<std::uint32_t> tcb = read_target_word(item + kItemOwnerOffset);
      if (!tcb) return false;
      if (!tasks_.insert(*tcb).second) return stop();
      const std::optional<std::string> name = read_target_bytes(*tcb + kTaskNameOffset, kTaskNameBytes);
      if (!name) return false;
      threads_.push_back({*tcb, name->substr(0, name->find('\0'))});
    }
    return true;
  }

  bool inconsistent() const { return inconsistent_; }

 private:
  bool stop() {
    inconsistent_ = true;
    return true;
  }

  std::vector<ThreadRecord>& threads_;
  std::unordered_set<std::uint32_t> items_;
  std::unordered_set<std::uint32_t> tasks_;
  bool inconsistent_ = false;
};

}  // namespace

bool FreeRtosProbe::update_thread_list() {
  threads.clear();
  current_thread.reset();
  std::optional<std::uint32_t> expected = read_target_word(address_of(KernelSymbol::number_of_tasks));
  const std::uint32_t deleted_address = address_of(KernelSymbol::deleted_tasks_waiting);
  if (expected && deleted_address != 0) {
    const std::optional<std::uint32_t> deleted = read_target_word(deleted_address);
    expected = deleted ? std::optional(*expected - *deleted) : std::nullopt;
  }
  TaskListWalk walk(threads);
  bool read = expected.has_value();
  for (const KernelSymbol list : {KernelSymbol::delayed_list_1, KernelSymbol::delayed_list_2,
                                  KernelSymbol::pending_ready_list, KernelSymbol::suspended_list})
    read = read && walk.walk(address_of(list));
  std::uint32_t priority = 0;
  for (; read && !walk.inconsistent() && threads.size() < *expected && priority < kMaxReadyLists; ++priority)
    read = walk.walk(address_of(KernelSymbol::ready_lists) + priority * kListBytes);
  if (!read) {
    write_message(MessageLevel::error, "ERROR: Could not read the kernel's task lists.");
    return false;
  }
  if (walk.inconsistent() || threads.size() < *expected)
    write_message(MessageLevel::error, "ERROR: The kernel's task lists are inconsistent; " +
                                           std::to_string(threads.size()) + " tasks listed.");
  const std::optional<std::uint32_t> running = read_target_word(address_of(KernelSymbol::current_tcb));
  if (running)
    if (const ThreadRecord* record = find_thread(*running)) current_thread = *record;
  return true;
}

bool FreeRtosProbe::is_scheduler_running() {
  if (!symbols_resolved) return false;
  const std::optional<std::uint32_t> flag = read_target_word(address_of(KernelSymbol::scheduler_running));
  scheduler_running = flag.value_or(0) != 0;
  return scheduler_running;
}

}  // namespace kv::gdbserver

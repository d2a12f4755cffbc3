/*
 * Builds the task data of a FreeRTOS-like kernel word by word in the emulated target's memory. The
 * constructor lays out the kernel variables and empty lists and records their addresses by symbol
 * name; tasks are then added to a list, with or without a saved register context on a stack. All
 * space comes from one address that only moves up. The symbol lookup finally hands the recorded
 * addresses to the server's packet dispatcher, as a debugger would.
 */
#include "kernel_image.h"

#include <algorithm>

#include "kv/gdbserver/rsp_dispatch.h"
#include "kv/gdbserver/rsp_hex.h"

namespace kv::gdbserver::testing {
namespace {

constexpr std::uint32_t kListBytes = 20;
constexpr std::uint32_t kTcbBytes = 64;
constexpr std::uint32_t kStackBytes = 256;
// The first word of a task block holds its saved stack pointer, so the list item starts right
// after it.
constexpr std::uint32_t kStateItemOffset = 4;
constexpr std::uint32_t kNameOffset = 52;
constexpr std::size_t kNameBytes = 10;
constexpr std::uint32_t kExcReturnBasic = 0xFFFFFFFD;
// Differs from the basic value in bit 4, which is clear when the exception frame includes
// floating-point registers.
constexpr std::uint32_t kExcReturnFpu = 0xFFFFFFED;
// The core sets this bit in the stacked xPSR when it inserted a padding word to align the frame.
constexpr std::uint32_t kXpsrAligned = 1u << 9;

}  // namespace

KernelImage::KernelImage(EmulatedServerTarget& target, std::uint32_t base, std::uint32_t priorities)
    : target_(target), next_(base) {
  symbols_["pxCurrentTCB"] = allocate(4);
  symbols_["uxCurrentNumberOfTasks"] = allocate(4);
  symbols_["uxDeletedTasksWaitingCleanUp"] = allocate(4);
  symbols_["xSchedulerRunning"] = allocate(4);
  for (const char* name : {"pxCurrentTCB", "uxCurrentNumberOfTasks", "uxDeletedTasksWaitingCleanUp"})
    word(symbols_[name], 0);
  set_scheduler_running(true);
  // One array: the lists follow each other without padding.
  const std::uint32_t ready = allocate(priorities * kListBytes);
  symbols_["pxReadyTasksLists"] = ready;
  for (std::uint32_t p = 0; p < priorities; ++p) initialise_list(ready + p * kListBytes);
  for (const char* name :
       {"xDelayedTaskList1", "xDelayedTaskList2", "xPendingReadyList", "xSuspendedTaskList"})
    symbols_[name] = new_list();
}

// Rounds each block up to 8 bytes, so a 4-byte variable takes 8 and a single 20-byte list 24.
// Nothing is ever given back.
std::uint32_t KernelImage::allocate(std::uint32_t bytes) {
  const std::uint32_t at = next_;
  next_ += (bytes + 7) & ~7u;
  return at;
}

void KernelImage::word(std::uint32_t address, std::uint32_t value) {
  target_.probe().core().write(address, 4, value);
}

std::uint32_t KernelImage::new_list() {
  const std::uint32_t list = allocate(kListBytes);
  initialise_list(list);
  return list;
}

// A header is a count, an index pointer and an end marker at offset 8. In an empty list the
// marker's next and previous both point to itself.
void KernelImage::initialise_list(std::uint32_t list) {
  const std::uint32_t end = list + 8;
  word(list, 0);
  word(list + 4, end);
  word(end, 0xFFFFFFFF);
  word(end + 4, end);
  word(end + 8, end);
}

// Steps by 20 bytes, so priority 2 is 40 bytes in; the priority must be below the number given to
// the constructor.
std::uint32_t KernelImage::ready_list(std::uint32_t priority) const {
  return symbols_.at("pxReadyTasksLists") + priority * kListBytes;
}

// Links the item between the last entry and the end marker. In an empty list the last entry is the
// marker itself, so the same writes work without a special case.
void KernelImage::append(std::uint32_t list, std::uint32_t item) {
  const std::uint32_t end = list + 8;
  const std::uint32_t last = target_.word_at(end + 8);
  word(item + 4, end);
  word(item + 8, last);
  word(last + 4, item);
  word(end + 8, item);
  word(item + 16, list);
  word(list, target_.word_at(list) + 1);
}

void KernelImage::set_task_counts(std::uint32_t current, std::uint32_t deleted) {
  word(symbols_.at("uxCurrentNumberOfTasks"), current);
  word(symbols_.at("uxDeletedTasksWaitingCleanUp"), deleted);
}

// Pushes downwards from stack_end and returns the lowest address used. A basic context with the
// return word takes 8 + 1 + 8 = 17 words, or 68 bytes; with FPU state and the alignment word it is
// 52 words, or 208 bytes, which fits the 256-byte stack.
std::uint32_t KernelImage::save_context(std::uint32_t stack_end, const SavedContext& context) {
  std::uint32_t sp = stack_end;
  const auto push = [&](std::uint32_t value) {
    sp -= 4;
    word(sp, value);
  };
  if (context.alignment_word) push(0xA5A5A5A5);
  if (context.fpu_state) {
    push(0);  // reserved
    push(kTaskFpscr);
    for (int n = 15; n >= 0; --n) push(kTaskSingleTag | static_cast<std::uint32_t>(n));
  }
  push(kTaskXpsr | (context.alignment_word ? kXpsrAligned : 0));
  for (std::uint32_t n : {15u, 14u, 12u, 3u, 2u, 1u, 0u}) push(kTaskRegisterTag | n);
  if (context.fpu_state)
    for (int n = 31; n >= 16; --n) push(kTaskSingleTag | static_cast<std::uint32_t>(n));
  if (context.exc_return_word) push(context.fpu_state ? kExcReturnFpu : kExcReturnBasic);
  for (std::uint32_t n = 11; n >= 4; --n) push(kTaskRegisterTag | n);
  return sp;
}

std::uint32_t KernelImage::add_listed_task(const std::string& name, std::uint32_t list) {
  const std::uint32_t tcb = allocate(kTcbBytes);
  // The filler makes fields that are not set below read as nonzero junk instead of plausible
  // zeros.
  for (std::uint32_t offset = 0; offset < kTcbBytes; offset += 4) word(tcb + offset, 0x77777777);
  // Cut to the ten bytes the kernel keeps, with a zero byte only when shorter.
  std::string padded = name.size() < kNameBytes ? name + '\0' : name.substr(0, kNameBytes);
  padded.resize((name.size() + 3) & ~std::size_t{3}, '\x77');
  for (std::size_t i = 0; i < padded.size(); i += 4) {
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < 4; ++b)
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + b])) << (8 * b);
    word(tcb + kNameOffset + static_cast<std::uint32_t>(i), value);
  }
  const std::uint32_t item = tcb + kStateItemOffset;
  // The owner field leads from a list item back to its task block.
  word(item + 12, tcb);
  append(list, item);
  return tcb;
}

std::uint32_t KernelImage::add_task(const std::string& name, std::uint32_t list,
                                    const SavedContext& context) {
  const std::uint32_t tcb = add_listed_task(name, list);
  // Stacks stay 8-byte aligned, so the alignment word is the only padding.
  const std::uint32_t stack_end = allocate(kStackBytes) + kStackBytes - (context.alignment_word ? 4 : 0);
  // Keeps the stack pointer the task had before its context was pushed, while the block's first
  // word gets the one after.
  task_sps_[tcb] = stack_end;
  word(tcb, save_context(stack_end, context));
  return tcb;
}

// Plays the debugger's side: each symbol request is answered with its address, or with an empty
// value if listed in unknown, until another kind of reply ends the exchange. A requested name that
// is in neither place makes at() throw.
std::vector<std::string> KernelImage::answer_symbol_lookup(const std::vector<std::string>& unknown) {
  ConnectionFlags flags;
  std::vector<std::string> replies;
  std::string packet = "qSymbol::";
  // Bounds the exchange, so a dispatcher that keeps asking cannot hang the test.
  for (int guard = 0; guard < 20; ++guard) {
    const std::string reply = dispatch_packet(flags, packet).data;
    replies.push_back(reply);
    if (!reply.starts_with("qSymbol:")) break;
    const std::string hex_name = reply.substr(8);
    const std::string name = bytes_of_hex(hex_name).value_or("");
    const bool known = std::find(unknown.begin(), unknown.end(), name) == unknown.end();
    packet = "qSymbol:" + (known ? big_endian_hex(symbols_.at(name), 4) : std::string()) + ":" + hex_name;
  }
  return replies;
}

}  // namespace kv::gdbserver::testing

/*
 * Runs a library call without holding the packet lock, so other threads can take the lock
 * meanwhile. A ClientBatch makes its client the current one of its thread, and
 * run_waiting_library_call finds it through the thread-local pointer. During the call,
 * take_waiting_client_interrupt on the same thread looks for an interrupt byte from that client,
 * and the finding is returned when the call ends.
 */
#include "kv/gdbserver/library_wait.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>

#include "kv/gdbserver/target_settings.h"

namespace kv::gdbserver {
namespace {

constexpr char kInterrupt = 0x03;

thread_local ClientBatch* current_batch = nullptr;
std::atomic<int> waiting_calls{0};
std::atomic<std::int32_t> waiting_core{1};

// The packet lock is taken back and the client made current on every way out.
class PacketLockGivenUp {
 public:
  PacketLockGivenUp(std::unique_lock<std::mutex>& lock, const std::function<void()>& make_current)
      : lock_(lock), make_current_(make_current) {
    // Counted before the unlock, so whoever takes the lock next already sees the waiting call.
    ++waiting_calls;
    lock_.unlock();
  }
  ~PacketLockGivenUp() {
    --waiting_calls;
    lock_.lock();
    // Runs last, because the client may be made current only under the lock.
    make_current_();
  }
  PacketLockGivenUp(const PacketLockGivenUp&) = delete;
  PacketLockGivenUp& operator=(const PacketLockGivenUp&) = delete;

 private:
  std::unique_lock<std::mutex>& lock_;
  const std::function<void()>& make_current_;
};

bool next_byte_is_interrupt(int fd) {
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0) return false;
  char byte = 0;
  // Peeked first: any byte other than the interrupt stays in the socket for the packet reader.
  if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 1 || byte != kInterrupt) return false;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 1;
}

}  // namespace

ClientBatch::ClientBatch(std::unique_lock<std::mutex>& packet_lock, int client_fd,
                         std::function<void()> make_current)
    : packet_lock_(packet_lock),
      client_fd_(client_fd),
      make_current_(std::move(make_current)),
      outer_(current_batch) {
  // Batches nest on one thread, and the destructor puts the outer one back.
  current_batch = this;
}

ClientBatch::~ClientBatch() { current_batch = outer_; }

bool run_waiting_library_call(const std::function<void()>& call) {
  ClientBatch* batch = current_batch;
  if (batch == nullptr || !batch->packet_lock_.owns_lock()) {
    call();
    return false;
  }
  struct WaitMark {
    explicit WaitMark(ClientBatch& b) : batch(b) { batch.waiting_ = true; }
    ~WaitMark() { batch.waiting_ = false; }
    ClientBatch& batch;
  };
  batch->interrupted_ = false;
  // Asked while this batch's packet lock keeps every other library call out.
  if (!library_call_waiting()) waiting_core = current_core();
  {
    // Declared before the lock guard and so destroyed after it: the batch counts as waiting until
    // the lock is held again.
    const WaitMark mark(*batch);
    const PacketLockGivenUp given_up(batch->packet_lock_, batch->make_current_);
    call();
  }
  return batch->interrupted_;
}

bool library_call_waiting() { return waiting_calls > 0; }
std::int32_t core_of_waiting_call() { return waiting_core; }

bool take_waiting_client_interrupt() {
  ClientBatch* batch = current_batch;
  // Once an interrupt is found, later polls within the same call return false and read nothing
  // more.
  if (batch == nullptr || !batch->waiting_ || batch->interrupted_) return false;
  batch->interrupted_ = next_byte_is_interrupt(batch->client_fd_);
  return batch->interrupted_;
}

}  // namespace kv::gdbserver

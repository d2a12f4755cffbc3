// A library call that may wait on a running target (a monitor run command).
// Meanwhile the packet lock is given up, so that other clients are answered,
// and the waiting client's interrupt byte ends the wait as a keystroke ends
// it in the debug library (the host callback record's abort poll).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace kv::gdbserver {

// One client's batch on this thread: the packet lock it holds, its socket,
// and how it becomes the current client again after a wait.
class ClientBatch {
 public:
  ClientBatch(std::unique_lock<std::mutex>& packet_lock, int client_fd, std::function<void()> make_current);
  ~ClientBatch();
  ClientBatch(const ClientBatch&) = delete;
  ClientBatch& operator=(const ClientBatch&) = delete;

 private:
  friend bool run_waiting_library_call(const std::function<void()>& call);
  friend bool take_waiting_client_interrupt();
  std::unique_lock<std::mutex>& packet_lock_;
  int client_fd_;
  std::function<void()> make_current_;
  bool waiting_ = false;
  bool interrupted_ = false;
  ClientBatch* outer_;
};

// Runs `call`, outside the packet lock when a client's batch holds it; true
// when the client's interrupt asked the library to stop.
bool run_waiting_library_call(const std::function<void()>& call);
// Some client's call waits: the target-state query after other clients'
// batches would only wait behind it, so it is left to a later batch.
bool library_call_waiting();
// The session library's current core when the first waiting call began:
// asking the library would wait behind the call, and no other call can move
// the core meanwhile (a core prefix inside the waiting command puts it back).
std::int32_t core_of_waiting_call();
// The abort poll: true once when the waiting client's next byte is the
// interrupt (the byte is taken). Other bytes stay for the client loop.
bool take_waiting_client_interrupt();

}  // namespace kv::gdbserver

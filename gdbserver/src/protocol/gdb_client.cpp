#include "gdb_client.h"

#include <array>
#include <exception>

#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/library_wait.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_flash.h"
#include "kv/gdbserver/stop_check.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/time_base.h"
#include "tcp_socket.h"

namespace kv::gdbserver {
namespace {

constexpr int kWaitForDataMs = 20;
// A packet still without its end after this long is answered as malformed.
constexpr std::int64_t kPartialPacketHoldMicroseconds = 500'000;

std::string peer_text(const std::string& peer) { return "\"" + peer + "\" via " + peer; }

}  // namespace

GdbClient::GdbClient(int fd, std::int32_t core, std::string peer_address, bool gdb_mi)
    : fd_(fd), wake_fd_(make_wake_fd()), core_(core), peer_address_(std::move(peer_address)) {
  if (gdb_mi) mi_.emplace();
}

GdbClient::~GdbClient() {
  close();
  join();
  close_socket(fd_);
  close_socket(wake_fd_);
}

void GdbClient::start() {
  thread_ = std::thread([self = shared_from_this()] { self->run(); });
}

void GdbClient::close() {
  closing_ = true;
  wake(wake_fd_);
}

void GdbClient::join() {
  if (!thread_.joinable()) return;
  // The last owner may be the client's own thread, ending.
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

bool GdbClient::write(std::string_view text) {
  const std::lock_guard lock(write_mutex_);
  return write_all(fd_, text);
}

void GdbClient::run() {
  write_message(MessageLevel::plain, "Connection from " + peer_text(peer_address_));
  std::array<char, kReceiveAreaSize> receive_area;
  last_bytes_at_ = get_time_microseconds();
  while (!closing_) {
    const bool readable = target_settings().connected && wait_readable(fd_, wake_fd_, kWaitForDataMs);
    if (closing_) break;
    if (!target_settings().connected) {
      write_message(MessageLevel::error, "Target is not connected");
      break;
    }
    long count = 0;
    if (readable && (count = read_some(fd_, receive_area.data(), receive_area.size())) <= 0) break;
    // A silent client polls nothing: it would take the stop replies of the client that resumed.
    if (count > 0) sent_bytes_ = true;
    if (silent()) continue;
    if (mi_)
      serve_mi_batch({receive_area.data(), static_cast<std::size_t>(count)});
    else
      serve_batch({receive_area.data(), static_cast<std::size_t>(count)});
  }
  write_message(MessageLevel::plain, "Disconnected from " + peer_text(peer_address_));
  // A front end on the GDB/MI port, or a client that sent nothing, leaves
  // GDB's record of the core alone; a client of another core may be the
  // current one now.
  if (!mi_ && !silent()) {
    const std::lock_guard lock(packet_lock());
    abandon_download_of_gone_client(rsp_.flags().download_opened);
    reset_core_debug_info(core_);
  }
  finished_ = true;
}

void GdbClient::serve_batch(std::string_view bytes) {
  std::unique_lock lock(packet_lock());
  const ClientBatch batch(lock, fd_, [this] { make_current_client(shared_from_this()); });
  try {
    make_current_client(shared_from_this());
    const std::int64_t now = get_time_microseconds();
    std::string reply = rsp_.receive(bytes);
    if (!bytes.empty())
      last_bytes_at_ = now;
    else if (rsp_.holds_partial_packet() && now - last_bytes_at_ > kPartialPacketHoldMicroseconds)
      reply += rsp_.expire_partial_packet();
    if (!reply.empty() && !write(reply)) closing_ = true;
    if (!library_call_waiting()) run_stop_check(rsp_.flags());
  } catch (const std::exception& e) {
    write_message(MessageLevel::error, std::string("Exception Occured : ") + e.what());
  }
}

// A GDB/MI line selects no core: it reads through the current one.
void GdbClient::serve_mi_batch(std::string_view bytes) {
  if (bytes.empty()) return;
  const std::lock_guard lock(packet_lock());
  const std::string answers = mi_->receive(bytes);
  if (!answers.empty() && !write(answers)) closing_ = true;
}

}  // namespace kv::gdbserver

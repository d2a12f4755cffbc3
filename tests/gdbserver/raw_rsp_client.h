// A bare TCP client of the server's GDB ports: bytes out, bytes in, so
// tests see exactly what the server frames.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv::gdbserver::testing {

class RawRspClient {
 public:
  explicit RawRspClient(std::uint16_t port);
  ~RawRspClient();
  RawRspClient(const RawRspClient&) = delete;
  RawRspClient& operator=(const RawRspClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  void send(std::string_view bytes);
  // What arrives until `frames` replies ("#" and two digits each) are whole,
  // or until nothing came for `quiet_ms`.
  std::string receive_frames(int frames, int quiet_ms = 2000);
  // What arrives until the text ends with `ending` `count` times over, or
  // until nothing came for `quiet_ms`.
  std::string receive_until(std::string_view ending, int count, int quiet_ms = 2000);
  // True when the server closed the connection within `timeout_ms`.
  bool closed_by_server(int timeout_ms);
  // "$" + payload + "#" + checksum.
  static std::string packet(std::string_view payload);

 private:
  // What arrives while `wanting` holds for the text so far.
  std::string receive_while(const std::function<bool(const std::string&)>& wanting, int quiet_ms);
  int fd_ = -1;
};

}  // namespace kv::gdbserver::testing

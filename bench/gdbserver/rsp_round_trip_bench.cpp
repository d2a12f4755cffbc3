// The server's packet path on loopback against the layer below it, on the
// real session library and the emulated Cortex-M4, all in one process:
//  - the round trip of qTStatus (no target access) and of a 4-byte "m";
//  - 64 KiB of RAM read with "m" packets of the announced size (574 bytes
//    each), against the session library's read_bytes reading the same
//    574-byte pieces on the same link, and beside it one 64 KiB read_bytes.
// Each figure is the median (round trips) or the fastest (64 KiB) of its runs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "emulated_server_target.h"
#include "kv/gdbserver/session_library.h"
#include "raw_rsp_client.h"
#include "running_servers.h"

namespace {

using Clock = std::chrono::steady_clock;
using kv::gdbserver::testing::RawRspClient;

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kBlock = 64 * 1024;
constexpr std::uint32_t kPiece = 574;  // the most an "m" reply holds in the announced packet size
constexpr int kRoundTrips = 2000;
constexpr int kBlockRuns = 7;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median round trip of `payload`; negative when a reply is not `expected`.
double round_trip(RawRspClient& client, const std::string& payload, const std::string& expected) {
  std::vector<double> times;
  const std::string packet = RawRspClient::packet(payload);
  for (int i = 0; i < kRoundTrips; ++i) {
    const Clock::time_point start = Clock::now();
    client.send(packet);
    const std::string reply = client.receive_frames(1);
    times.push_back(seconds_since(start));
    if (reply.substr(0, expected.size()) != expected) return -1;
  }
  return median(times);
}

std::string read_request(std::uint32_t offset, std::uint32_t size) {
  char text[32];
  std::snprintf(text, sizeof text, "m%x,%x", kRam + offset, size);
  return text;
}

// 64 KiB through "m" packets on loopback; negative when a reply is short.
double read_through_packets(RawRspClient& client) {
  const Clock::time_point start = Clock::now();
  for (std::uint32_t offset = 0; offset < kBlock; offset += kPiece) {
    const std::uint32_t size = std::min(kPiece, kBlock - offset);
    client.send(RawRspClient::packet(read_request(offset, size)));
    if (client.receive_frames(1).size() != 1 + 2 * size + 3) return -1;  // "$", the hex, "#" and two digits
  }
  return seconds_since(start);
}

double read_through_library(std::uint32_t piece) {
  static std::vector<std::uint8_t> buffer(kBlock);
  const Clock::time_point start = Clock::now();
  for (std::uint32_t offset = 0; offset < kBlock; offset += piece) {
    const std::uint32_t size = std::min(piece, kBlock - offset);
    std::uint32_t done = 0;
    if (kv::gdbserver::session_api().read_bytes(kRam + offset, buffer.data() + offset, size, &done) != 0 ||
        done != size)
      return -1;
  }
  return seconds_since(start);
}

template <typename Read>
double fastest(Read read) {
  double best = 0;
  for (int i = 0; i < kBlockRuns; ++i) {
    const double t = read();
    if (t < 0) return -1;
    if (i == 0 || t < best) best = t;
  }
  return best;
}

}  // namespace

int main() {
  kv::gdbserver::testing::EmulatedServerTarget target;
  if (!target.connected()) {
    std::fprintf(stderr, "no connection to the emulated target\n");
    return 1;
  }
  kv::gdbserver::testing::RunningServers servers;
  if (!servers.running()) {
    std::fprintf(stderr, "the GDB ports could not be opened\n");
    return 1;
  }
  RawRspClient client(servers.base());
  client.send(RawRspClient::packet("QStartNoAckMode"));
  client.receive_frames(1);

  const double status = round_trip(client, "qTStatus", "$T0#");
  const double memory = round_trip(client, read_request(0, 4), "$");
  const double packets = fastest([&] { return read_through_packets(client); });
  const double pieces = fastest([] { return read_through_library(kPiece); });
  const double block = fastest([] { return read_through_library(kBlock); });
  if (status < 0 || memory < 0 || packets < 0 || pieces < 0 || block < 0) {
    std::fprintf(stderr, "a reply or a read failed\n");
    return 1;
  }
  std::printf("qTStatus round trip (median of %d): %.3f ms (target < 0.1 ms)\n", kRoundTrips, status * 1e3);
  std::printf("m 4 bytes round trip (median of %d): %.3f ms\n", kRoundTrips, memory * 1e3);
  std::printf("64 KiB by m packets of %u bytes: %.1f ms\n", kPiece, packets * 1e3);
  std::printf("64 KiB by read_bytes of %u bytes: %.1f ms, ratio %.0f %% (target >= 90 %%)\n", kPiece,
              pieces * 1e3, 100 * pieces / packets);
  std::printf("64 KiB by one read_bytes: %.1f ms, ratio %.0f %%\n", block * 1e3, 100 * block / packets);
  return 0;
}

// What a GDB client sends reaches the packet layer as any bytes, in any
// pieces. The session library is not loaded, so every target call answers
// its failure value: framing, un-escaping, every packet's arguments, qRcmd,
// qXfer and the kernel probe's symbol lookup are exercised without a target.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/gdbserver/kernel_probe.h"
#include "kv/gdbserver/rsp_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Each input starts the symbol lookup afresh.
  kv::gdbserver::install_kernel_probe(
      kv::gdbserver::make_kernel_probe(kv::gdbserver::KernelDriver::freertos_armv7f));
  kv::gdbserver::RspConnection connection;
  // The first byte chooses where the input is cut in two reads.
  const std::size_t cut = size == 0 ? 0 : data[0] % size;
  std::string sent = connection.receive(bytes.substr(0, cut));
  sent += connection.receive(bytes.substr(cut));
  sent += connection.expire_partial_packet();
  if (connection.holds_partial_packet()) __builtin_trap();
  // Every reply is framed: its checksum digits follow a "#".
  if (!sent.empty() && sent.size() >= 3 && sent[sent.size() - 3] != '#') __builtin_trap();
  return 0;
}

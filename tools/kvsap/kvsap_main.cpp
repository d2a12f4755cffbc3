// kvsap: finds a stand-alone programmer, opens it and shows what it reports.
//
//   kvsap [--ip=ADDRESS | --serial=PORT] [--port=N] [--discover=ADDRESS]
//         [--bind=ADDRESS] [--support-folder=FOLDER] [--timeout=MS] [--log]
//
// Without --ip or --serial, a discovery query goes to the discovery address
// (255.255.255.255) and the first programmer found (by name) is opened over
// UDP at the device port (8738). --timeout is each query's reply time-out
// (5000 ms).
//
// Addresses are dotted IPv4 addresses. Exit status: 0 every query answered;
// 1 the support folder was refused, the open failed or a query got no answer
// (each failed query prints an error line); 2 bad arguments (a refused value
// is named with its option).

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "kv/ethernet/device_info.h"
#include "kv/ethernet/ethernet.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/process_info.h"
#include "kv/sap/sap_commands.h"
#include "kv/sap/sapinterface.h"
#include "kv/shared_units.h"
#include "kv/tools/options.h"
#include "kv/trace_log.h"

namespace {

struct Options {
  std::string ip;
  std::int32_t serial_port = 0;
  std::uint16_t port = kv::ethernet::default_device_port;
  std::string discover{kv::sap::kBroadcastAddress};
  std::string bind;
  std::string support_folder;
  std::uint32_t timeout_ms = kv::sap::kDefaultSapTimeoutMs;
  bool log = false;
};

constexpr std::string_view kTool = "kvsap";

bool parse(int argc, char** argv, Options& options) {
  using kv::tools::ipv4_option;
  using kv::tools::number_option;
  using kv::tools::value_of;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    std::string value;
    if (value_of(argument, "--support-folder=", options.support_folder)) continue;
    if (value_of(argument, "--ip=", value)) {
      if (!ipv4_option(kTool, "--ip=", value, options.ip)) return false;
    } else if (value_of(argument, "--discover=", value)) {
      if (!ipv4_option(kTool, "--discover=", value, options.discover)) return false;
    } else if (value_of(argument, "--bind=", value)) {
      if (!ipv4_option(kTool, "--bind=", value, options.bind)) return false;
    } else if (value_of(argument, "--port=", value)) {
      const std::optional<long> port = number_option(kTool, "--port=", value, 1, 65535);
      if (!port) return false;
      options.port = static_cast<std::uint16_t>(*port);
    } else if (value_of(argument, "--serial=", value)) {
      const std::optional<long> serial_port = number_option(kTool, "--serial=", value, 1, 255);
      if (!serial_port) return false;
      options.serial_port = static_cast<std::int32_t>(*serial_port);
    } else if (value_of(argument, "--timeout=", value)) {
      const std::optional<long> timeout = number_option(kTool, "--timeout=", value, 1, 600000);
      if (!timeout) return false;
      options.timeout_ms = static_cast<std::uint32_t>(*timeout);
    } else if (argument == "--log") {
      options.log = true;
    } else {
      return false;
    }
  }
  return true;
}

// A host whose folder is this program's, so the support folder lies beside
// it; false when the support folder asked for is refused.
bool install_host(const Options& options) {
  static const std::string folder = kv::program_path();
  kv::HostCallbacks host;
  host.get_folder = [] { return folder.c_str(); };
  kv::install_host_callbacks(host);
  if (!options.support_folder.empty() && !kv::set_support_folder_override(options.support_folder)) {
    std::fprintf(stderr, "kvsap: support folder %s refused\n", options.support_folder.c_str());
    return false;
  }
  if (options.log) kv::attach_debug_output([](const char* line) { std::fprintf(stderr, "%s\n", line); });
  return true;
}

std::string discover_and_choose(const Options& options) {
  kv::sap::set_discovery_address(options.discover);
  kv::sap::broadcast_device_discovery();
  const std::int32_t count = kv::sap::collect_discovery_responses();
  std::printf("Programmers found: %d\n", count);
  for (std::int32_t i = 0; i < count; ++i) {
    const kv::ethernet::TDeviceInfo& device = kv::ethernet::discovered_devices()[static_cast<std::size_t>(i)];
    std::printf("  %d: %s at %s, type %d\n", i + 1, device.device_name.c_str(), device.ip_address.c_str(),
                device.device_type);
  }
  return count > 0 ? kv::ethernet::discovered_devices()[0].ip_address.str() : std::string();
}

std::int32_t open_programmer(const Options& options) {
  if (options.serial_port != 0) {
    std::int32_t result = kv::sap::open_serial_sap(options.serial_port);
    if (result == kv::sap::kSapDone) std::printf("Opened serial port %d\n", options.serial_port);
    return result;
  }
  const std::string ip = options.ip.empty() ? discover_and_choose(options) : options.ip;
  if (ip.empty()) return kv::sap::kSapEthernetOpenFailed;
  std::int32_t result = kv::sap::open_ethernet_sap(ip);
  if (result == kv::sap::kSapDone) std::printf("Opened %s port %u\n", ip.c_str(), options.port);
  return result;
}

// A result code with its text, as "11 (The IP number specified was not found on the network.)".
std::string result_text(std::int32_t code) {
  const kv::ShortStr255 text = kv::communication_error_text(code);
  return std::to_string(code) + (text.empty() ? "" : " (" + text.str() + ")");
}

// Prints the answer, or an error line; false when the query got none.
bool show(const char* label, std::int32_t (*query)(kv::ShortStr255&)) {
  kv::ShortStr255 text;
  const std::int32_t result = query(text);
  if (result != kv::sap::kSapDone) {
    std::fprintf(stderr, "kvsap: %s: no answer: %s\n", label, result_text(result).c_str());
    return false;
  }
  std::printf("%s: %s\n", label, text.c_str());
  return true;
}

bool show_device_words() {
  kv::sap::DeviceWords words{};
  if (!kv::sap::read_device_words(words)) {
    std::fprintf(stderr, "kvsap: Device words: no answer: %s\n", result_text(kv::sap::kSapNoReply).c_str());
    return false;
  }
  std::printf("Device words:");
  for (std::uint32_t word : words) std::printf(" %08X", word);
  std::printf("\n");
  return true;
}

// Every query is asked, also after one failed: each says for itself.
bool show_programmer() {
  bool all = true;
  all = show("Identification", kv::sap::get_device_identification) && all;
  all = show("Firmware version", kv::sap::get_firmware_version_text) && all;
  all = show("Duration 10", kv::sap::get_device_duration_text_10) && all;
  all = show("Duration 11", kv::sap::get_device_duration_text_11) && all;
  all = show("MAC address", kv::sap::get_device_mac_text) && all;
  return show_device_words() && all;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(
        stderr,
        "usage: kvsap [--ip=ADDRESS | --serial=PORT] [--port=N] [--discover=ADDRESS] [--bind=ADDRESS]\n"
        "             [--support-folder=FOLDER] [--timeout=MS] [--log]\n");
    return 2;
  }
  try {
    kv::init_shared_units();
    if (!install_host(options)) return 1;
    kv::ethernet::set_configured_device_port(options.port);
    if (!options.bind.empty()) kv::ethernet::bind_network_or_any(options.bind);
    const std::int32_t result = open_programmer(options);
    if (result != kv::sap::kSapDone) {
      std::printf("Open failed: %s\n", result_text(result).c_str());
      return 1;
    }
    kv::sap::set_sap_timeout(options.timeout_ms);
    const bool answered = show_programmer();
    kv::sap::close_sap_port();
    return answered ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvsap: %s\n", e.what());
    return 1;
  }
}

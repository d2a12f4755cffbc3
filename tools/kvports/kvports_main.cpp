// kvports: rebuilds the port table, prints every present port with its
// stored name and description, and opens the ports asked for.
//
//   kvports [--support-folder=FOLDER] [--discover=ADDRESS] [--device-port=N]
//           [--settings=FILE] [--open=PORT]... [--log]
//
// The support folder is where libusb (and its scripted devices) and the
// serial-port library are looked for. Discovery goes to 255.255.255.255 at
// the device port 8738 unless told otherwise. With --settings, the
// connection settings are loaded from that INI file before the opens and
// saved back to it afterwards.
//
// --discover takes a dotted IPv4 address. Exit status: 0 every port asked
// for opened; 1 the support folder or the settings file was refused, or an
// open failed; 2 bad arguments (a refused value is named with its option).

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kv/ethernet/ethernet.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/ini_file.h"
#include "kv/process_info.h"
#include "kv/sap/sapinterface.h"
#include "kv/shared_units.h"
#include "kv/tools/options.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_names.h"
#include "kv/transport/port_table.h"
#include "kv/usb/wdusb_decl.h"

namespace {

struct Options {
  std::string support_folder;
  std::string discover{kv::sap::kBroadcastAddress};
  std::uint16_t device_port = kv::ethernet::default_device_port;
  std::string settings;
  std::vector<std::uint16_t> opens;
  bool log = false;
};

constexpr std::string_view kTool = "kvports";

std::optional<std::uint16_t> port_option(std::string_view option, const std::string& text, long low) {
  const std::optional<long> value = kv::tools::number_option(kTool, option, text, low, 65535);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    std::string value;
    if (kv::tools::value_of(argument, "--support-folder=", options.support_folder) ||
        kv::tools::value_of(argument, "--settings=", options.settings))
      continue;
    if (kv::tools::value_of(argument, "--discover=", value)) {
      if (!kv::tools::ipv4_option(kTool, "--discover=", value, options.discover)) return false;
    } else if (kv::tools::value_of(argument, "--device-port=", value)) {
      const auto port = port_option("--device-port=", value, 1);
      if (!port) return false;
      options.device_port = *port;
    } else if (kv::tools::value_of(argument, "--open=", value)) {
      const auto port = port_option("--open=", value, 0);
      if (!port) return false;
      options.opens.push_back(*port);
    } else if (argument == "--log") {
      options.log = true;
    } else {
      return false;
    }
  }
  return true;
}

// The host: this program's folder, and a settings store in an INI file.
struct Host {
  std::string folder = kv::program_path();
  kv::IniFile store;
  std::string answer;
};

// A settings file that does not exist yet starts empty; one that cannot be
// taken as settings is refused before anything could write to it.
bool load_settings(Host& host, const Options& options) {
  if (options.settings.empty()) return true;
  kv::IniLoadError error = kv::IniLoadError::none;
  std::optional<kv::IniFile> store = kv::IniFile::load(options.settings, &error);
  if (store) {
    host.store = std::move(*store);
    return true;
  }
  if (error == kv::IniLoadError::missing) return true;
  std::fprintf(stderr, "kvports: settings file %s %s; it is left as it is\n", options.settings.c_str(),
               std::string(kv::ini_load_error_text(error)).c_str());
  return false;
}

// False when the support folder asked for is refused.
bool install_host(Host& host, const Options& options) {
  kv::HostCallbacks callbacks;
  callbacks.get_folder = [&host] { return host.folder.c_str(); };
  callbacks.log_output = [](const char* text) {
    std::printf("%s", text + 1);
    return true;
  };
  callbacks.read_setting = [&host](const char* section, const char* key, std::int32_t max_length,
                                   char* buffer) {
    const auto value = host.store.value(section, key);
    if (!value) return;
    const std::size_t n = std::min<std::size_t>(value->size(), static_cast<std::size_t>(max_length));
    value->copy(buffer, n);
    buffer[n] = '\0';
  };
  callbacks.write_setting = [&host](const char* section, const char* key, const char* value) {
    host.store.set_value(section, key, value);
  };
  kv::install_host_callbacks(callbacks);
  if (!options.support_folder.empty() && !kv::set_support_folder_override(options.support_folder)) {
    std::fprintf(stderr, "kvports: support folder %s refused\n", options.support_folder.c_str());
    return false;
  }
  if (options.log) kv::attach_debug_output([](const char* line) { std::fprintf(stderr, "%s\n", line); });
  return true;
}

const char* interface_kind_name(kv::transport::KVinterface_type kind) {
  switch (kind) {
    case kv::transport::KVinterface_type::KVParallelPort:
      return "parallel port";
    case kv::transport::KVinterface_type::KVPCISkerrit:
      return "PCI card";
    case kv::transport::KVinterface_type::KVUsbFTDIorWindriver:
      return "USB probe";
    case kv::transport::KVinterface_type::KVSerialPortTest:
      return "serial programmer";
    case kv::transport::KVinterface_type::KVEthernetPortTest:
      return "network programmer";
    case kv::transport::KVinterface_type::KVUsbWinDriver:
      return "USB programmer";
  }
  return "?";
}

void print_ports() {
  std::printf("USB probes: %d, network programmers: %d, network trace probes: %d\n",
              kv::transport::usb_probe_count(), kv::transport::halberd_network_count(),
              kv::transport::quiver_network_count());
  for (std::int32_t port = 1; port <= kv::transport::kPortCount; ++port) {
    if (!kv::transport::port_present(port)) continue;
    std::printf("%3d  %-20s %s\n", port, kv::transport::get_port_name_string(port).c_str(),
                kv::transport::get_port_description(port).c_str());
  }
  for (std::int32_t n = 1; n <= kv::transport::halberd_network_count(); ++n) {
    const kv::transport::TParadrvEthernetDevice& device = kv::transport::halberd_network_device(n);
    std::printf("network programmer %d: model %s\n", n,
                kv::transport::halberd_model_name(device.device_type).c_str());
  }
}

// A port the table does not list is refused before anything is opened.
bool open_port(std::uint16_t port) {
  const bool present = kv::transport::port_present(port);
  const bool opened = kv::transport::LOAD_PORT_DRIVER(port);
  const kv::transport::OpenPortState& state = kv::transport::open_port_state();
  if (opened)
    std::printf("LOAD_PORT_DRIVER %u = TRUE (%s, port %u)\n", port,
                interface_kind_name(state.port_interface_kind), state.open_port_number);
  else
    std::printf("LOAD_PORT_DRIVER %u = FALSE (%s)\n", port,
                present ? "open failed" : "refused: no such port");
  return opened;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: kvports [--support-folder=FOLDER] [--discover=ADDRESS] [--device-port=N]\n"
                 "               [--settings=FILE] [--open=PORT]... [--log]\n");
    return 2;
  }
  try {
    kv::init_shared_units();
    Host host;
    if (!load_settings(host, options)) return 1;
    if (!install_host(host, options)) return 1;
    kv::transport::init_port_driver();
    kv::sap::set_discovery_address(options.discover);
    kv::ethernet::set_configured_device_port(options.device_port);
    kv::transport::refresh_port_list();
    print_ports();
    if (!options.settings.empty()) {
      kv::transport::load_connection_settings();
      std::printf("Settings: port %u (%s), interface %d\n", kv::transport::connection_settings().port_number,
                  kv::transport::connection_settings().port_name.c_str(),
                  kv::transport::connection_settings().interface_selection);
    }
    bool all_opened = true;
    for (std::uint16_t port : options.opens) {
      const bool opened = open_port(port);
      all_opened = all_opened && opened;
      if (opened && !options.settings.empty()) kv::transport::connection_settings().port_number = port;
    }
    if (!options.settings.empty()) {
      kv::transport::save_connection_settings();
      if (!host.store.save(options.settings))
        std::fprintf(stderr, "kvports: cannot write %s\n", options.settings.c_str());
    }
    kv::transport::close_port_driver();
    kv::usb::close_usb_library();
    return all_opened ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvports: %s\n", e.what());
    return 1;
  }
}

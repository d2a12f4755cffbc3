// kvusb-list [--support-folder DIR] [--debug]
//
// Loads libusb by the probe stack's own search order (its support folder
// "dbgplug/Kelvane/" next to this program, or DIR), walks the USB buses and
// prints every device of the maker with its kind. --debug shows the trace
// log on stderr. Exit status: 0 listed, 1 no usable libusb, 2 bad arguments.

#include <cstdio>
#include <cstring>
#include <string>

#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/process_info.h"
#include "kv/shared_units.h"
#include "kv/trace_log.h"
#include "kv/usb/libusb_binding.h"
#include "kv/usb/usb_enumeration.h"
#include "kv/usb/wdusb_decl.h"

namespace {

struct Arguments {
  std::string support_folder;
  bool debug = false;
};

bool parse_arguments(int argc, char** argv, Arguments& arguments) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--debug") == 0)
      arguments.debug = true;
    else if (std::strcmp(argv[i], "--support-folder") == 0 && i + 1 < argc)
      arguments.support_folder = argv[++i];
    else
      return false;
  }
  return true;
}

// The host's folder text is this program's own path, so the support folder
// lies next to the program.
void install_console_host() {
  static const std::string folder = kv::program_path();
  kv::HostCallbacks host;
  host.get_folder = [] { return folder.c_str(); };
  host.log_output = [](const char* text) {
    // The class character goes; the text keeps its own line end.
    std::fputs(text[0] != '\0' ? text + 1 : text, stderr);
    return true;
  };
  kv::install_host_callbacks(std::move(host));
}

void print_devices() {
  const kv::usb::UsbDeviceTableSet& all = kv::usb::usb_device_tables().all;
  std::printf("%d USB device%s of the maker\n", all.count, all.count == 1 ? "" : "s");
  for (std::int32_t i = 1; i <= all.count; ++i) {
    const kv::usb::UsbClassification kind = kv::usb::classify_usb_device(all.descriptions[i]);
    std::printf("%2d  %-8s name=%s serial=%s id=\"%s\"\n", i, kv::usb::usb_device_kind_name(kind.kind),
                all.names[i].c_str(), all.serials[i].c_str(), all.descriptions[i].c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!parse_arguments(argc, argv, arguments)) {
    std::fprintf(stderr, "usage: %s [--support-folder DIR] [--debug]\n", argv[0]);
    return 2;
  }
  kv::init_shared_units();
  install_console_host();
  if (arguments.debug) kv::attach_debug_output([](const char* line) { std::fprintf(stderr, "%s\n", line); });
  if (!arguments.support_folder.empty() && !kv::set_support_folder_override(arguments.support_folder)) {
    std::fprintf(stderr, "support folder refused: %s\n", arguments.support_folder.c_str());
    return 2;
  }

  kv::usb::try_load_usb_library();
  if (!kv::usb::libusb_usable()) {
    std::printf("libusb: none usable\n");
    kv::usb::close_usb_library();
    return 1;
  }
  std::printf("libusb: %s (%zu of %zu entries bound)\n", kv::usb::libusb_loaded_path().c_str(),
              kv::usb::libusb_bound_entry_count(), kv::usb::kLibusbEntryCount);
  kv::usb::enumerate_usb_probes();
  print_devices();
  kv::usb::close_usb_library();
  return 0;
}

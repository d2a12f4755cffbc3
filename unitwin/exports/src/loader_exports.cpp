// The image loaders: a file that cannot be read gives 0 and leaves the link
// as it is; a failed command inside gives 0 and HS_ERROR 0.
#include "kv/unitwin/export_guards.h"
#include "kv/unitwin/image_loader.h"
#include "probeport.h"

using namespace kv::unitwin::export_detail;

namespace {

constexpr std::size_t kMaxPathLength = 255;

template <typename Load>
uint8_t load(const char* export_name, const char* path, Load&& load_file) {
  const std::optional<std::string_view> file = host_text(path, kMaxPathLength);
  if (!file) return 0;
  uint8_t result = 0;
  command_guard(export_name, [&] { result = load_file(*file) && kv::unitwin::HS_ERROR() != 0 ? 1 : 0; });
  return result;
}

}  // namespace

extern "C" {

uint8_t load_bin_file(const char* path, uint32_t start_address) {
  return load("load_bin_file", path,
              [=](std::string_view file) { return kv::unitwin::load_bin_file(file, start_address); });
}

uint8_t load_srec_file(const char* path, uint32_t address_offset) {
  return load("load_srec_file", path,
              [=](std::string_view file) { return kv::unitwin::load_srec_file(file, address_offset); });
}

}  // extern "C"

// A device whose description file sits in the test's folder, and the
// interface-state record with its seven preserve ranges that the options
// read and write.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kv/host_records.h"
#include "kv/session/device_record.h"
#include "session_fixture.h"

namespace kv::session::testing {

class OptionsFixture : public SessionFixture {
 public:
  OptionsFixture() {
    assign(device.source_file, dir.path() + "/device.ddf");
    assign(device.flash_algorithm, "flash.alg");
    state.device = as_shared_device(&device);
    state.preserve_ranges = preserve.data();
  }
  void write_algorithm(const std::vector<std::string>& lines, const std::string& name = "flash.alg") {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    dir.write_file(name, text);
  }
  vesk_preserve_range_type& range(int entry) { return preserve[entry - 1]; }
  // A copy to compare: the packed record's fields are not aligned for a reference.
  struct RangeValue {
    std::uint32_t start, end;
    std::uint8_t enabled;
  };
  RangeValue held(int entry) const {
    const vesk_preserve_range_type& r = preserve[entry - 1];
    return {r.start, r.end, r.enabled};
  }

  DeviceRecord device{};
  std::array<vesk_preserve_range_type, 7> preserve{};
  vesk_data_struct state{};
};

}  // namespace kv::session::testing

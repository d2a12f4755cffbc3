/*
 * Gives the probe's special features their access to the target by passing each request on to the
 * ARM layer, the support-file loader or the core selection. The adapter holds no data of its own,
 * so register, memory and trace accesses depend on the state of those layers, and the trace port
 * address follows the current core. Memory accesses report success through a shared error flag,
 * while register and vector accesses return the result of the call below.
 */
#include "kv/command/probe_feature_target.h"

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"
#include "kv/arm/vector_core.h"
#include "kv/command/support_files.h"
#include "kv/command/target_services.h"
#include "kv/current_core.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kTracePortSizeOffset = 4;

// A target access that reports whether the target did it.
template <typename Access>
bool target_did(Access access) {
  // Cleared first so that an error left by an earlier access is not blamed on this one. The flag
  // is read straight after the access, before another one can change it.
  arm::set_memory_error_flag(false);
  access();
  return !arm::memory_error_flag();
}

bool vector_core_current() { return arm::current_core_settings().core_type == arm::corvu2; }

class ProbeFeatureTarget final : public probe::SpecialFeatureTarget {
 public:
  std::uint32_t trace_port_size() override {
    return arm::arm_read_data_long(arm::current_core_settings().trace_base + kTracePortSizeOffset);
  }
  std::vector<std::string> device_description_names(const std::string& folder) override {
    return list_device_description_files(folder);
  }
  bool load_device_description(std::string_view name, const std::string& folder) override {
    return load_support_file(name, folder, load_device_description_file);
  }
  std::vector<std::string> core_names() override {
    std::vector<std::string> names;
    const std::int32_t count = arm::arm_device_settings().numcores;
    // Cores are numbered from 1 while the list starts at 0: with two cores, names[0] belongs to
    // core 1 and names[1] to core 2.
    for (std::int32_t core = 1; core <= count; ++core)
      names.emplace_back(arm::core_settings(static_cast<std::uint32_t>(core)).core_name.view());
    return names;
  }
  std::uint32_t current_core() override { return get_current_core(); }
  void select_core(std::uint32_t core) override { kv::select_core(static_cast<std::uint8_t>(core)); }
  bool read_register64(std::uint32_t number, std::uint64_t& value) override {
    return arm::arm_read_core_register64(number, value);
  }
  bool write_register64(std::uint32_t number, std::uint64_t value) override {
    return arm::arm_write_core_register64(number, value);
  }
  bool read_memory64(std::uint32_t address, std::uint64_t& value) override {
    // value is assigned even when the access fails, so it means something only when the result is
    // true.
    return target_did([&] { value = arm::arm_read_data_doublelong(address); });
  }
  bool write_memory64(std::uint32_t address, std::uint64_t value) override {
    return target_did([&] { arm::arm_write_data_doublelong(address, value); });
  }
  // The record must point to a t_slicedata_struct, as the cast cannot check it. On another core
  // type the test fails first, and neither the record nor the target is touched.
  bool read_vector_slice(void* record) override {
    return vector_core_current() &&
           arm::CORVU_READ_VECTOR_SLICE(*static_cast<arm::t_slicedata_struct*>(record));
  }
  bool write_vector_slice(const void* record) override {
    return vector_core_current() &&
           arm::CORVU_WRITE_VECTOR_SLICE(*static_cast<const arm::t_slicedata_struct*>(record));
  }
};

}  // namespace

// Built at the first call and shared by all callers, who must not delete it.
probe::SpecialFeatureTarget& probe_feature_target() {
  static ProbeFeatureTarget target;
  return target;
}

}  // namespace kv::command

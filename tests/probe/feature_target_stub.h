// The target side of the special features for tests of the probe side: the
// trace port size register and the name lists answer; everything else reads
// as nothing.
#pragma once

#include <string>
#include <vector>

#include "kv/probe/probe_feature_requests.h"

namespace probetest {

class TracePortTarget final : public kv::probe::SpecialFeatureTarget {
 public:
  std::uint32_t port_size_register = 4;
  std::vector<std::string> description_names;
  std::vector<std::string> cores;

  std::uint32_t trace_port_size() override { return port_size_register; }
  std::vector<std::string> device_description_names(const std::string&) override { return description_names; }
  bool load_device_description(std::string_view, const std::string&) override { return false; }
  std::vector<std::string> core_names() override { return cores; }
  std::uint32_t current_core() override { return 1; }
  void select_core(std::uint32_t) override {}
  bool read_register64(std::uint32_t, std::uint64_t&) override { return false; }
  bool write_register64(std::uint32_t, std::uint64_t) override { return false; }
  bool read_memory64(std::uint32_t, std::uint64_t&) override { return false; }
  bool write_memory64(std::uint32_t, std::uint64_t) override { return false; }
  bool read_vector_slice(void*) override { return false; }
  bool write_vector_slice(const void*) override { return false; }
};

}  // namespace probetest

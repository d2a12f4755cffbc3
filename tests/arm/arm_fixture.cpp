#include "arm_fixture.h"

#include <algorithm>

#include "kv/arm/internal/arm_reset.h"

namespace kv::testing {

void RecordingSink::exchange(std::span<const std::uint8_t> command, ProbeTimeout timeout,
                             std::span<std::uint8_t> reply) {
  exchanges.push_back({{command.begin(), command.end()}, timeout, reply.size()});
  std::fill(reply.begin(), reply.end(), std::uint8_t{0});
  if (answer) answer(exchanges.back().command, reply);
}

EmulatorSink::EmulatorSink(kvemu::arm::EmulatedTarget& target, LinkSettings link) : RecordingSink(link) {
  answer = [&target, this](const std::vector<std::uint8_t>& command, std::span<std::uint8_t> reply) {
    std::vector<std::uint8_t> data;
    if (link_.transport == 1) {
      auto payload = target.handle_request(command);
      ASSERT_TRUE(payload.has_value());
      ASSERT_FALSE(payload->empty());
      ASSERT_EQ((*payload)[0], 0xEE);
      data.assign(payload->begin() + 1, payload->end());
    } else {
      // A network or serial probe never sees the escape byte.
      data = target.handle_network_command(std::span(command).subspan(1));
    }
    ASSERT_EQ(data.size(), reply.size());
    std::copy(data.begin(), data.end(), reply.begin());
  };
}

ArmTest::ArmTest() {
  internal::reset_arm_units();
  sandbox.host.install();
}

ArmTest::~ArmTest() { internal::reset_arm_units(); }

int ArmTest::output_lines_with(const std::string& text) const {
  const auto& lines = sandbox.host.output();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

}  // namespace kv::testing

// What this library's port rules answer for every port number 0..255: the
// port list's interface, the class base that loads as its class's first
// port, and the network ranges whose names are typed addresses. The ranges
// are written out here, apart from the port table the rules ask.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "kv/prog/link/port_number_rules.h"
#include "kv/prog/link/port_selection.h"

namespace {

struct Range {
  int first, last;
  std::string_view interface;
  bool network_name;
  bool class_base;
};

constexpr Range kRanges[] = {
    {0, 0, "", false, true},
    {1, 9, "", false, false},
    {10, 10, "", false, true},
    {11, 19, "", false, false},
    {20, 20, "", false, true},
    {21, 39, "INTERFACE=USBTETHRA", false, false},
    {40, 40, "", true, true},
    {41, 99, "INTERFACE=HALBERD", true, false},
    {100, 100, "", false, true},
    {101, 119, "INTERFACE=HALBERD", false, false},
    {120, 120, "", true, true},
    {121, 159, "INTERFACE=QUIVER", true, false},
    {160, 160, "", false, true},
    {161, 179, "INTERFACE=QUIVER", false, false},
    {180, 180, "", false, true},
    {181, 189, "INTERFACE=LUMET", false, false},
    {190, 190, "", false, true},
    {191, 229, "", false, false},
    {230, 255, "", false, false},
};

TEST(PortClassAnswers, EveryPortNumberAnswersAsItsRange) {
  int port = 0;
  for (const Range& range : kRanges) {
    ASSERT_EQ(range.first, port) << "the ranges cover 0..255 in order";
    for (; port <= range.last; ++port) {
      SCOPED_TRACE(port);
      const auto number = static_cast<std::uint16_t>(port);
      EXPECT_EQ(kv::prog::port_list_interface(port), range.interface);
      EXPECT_EQ(kv::prog::is_network_name_port(number), range.network_name);
      EXPECT_EQ(kv::prog::loaded_port_number(port, 0), range.class_base ? port + 1 : port);
    }
  }
  EXPECT_EQ(port, 256);
}

// The trace-probe kinds move the stored number first; a base they reach
// still loads as its class's first port.
TEST(PortClassAnswers, KindOffsetComesBeforeTheClassBase) {
  EXPECT_EQ(kv::prog::loaded_port_number(100, 5), 161);
  EXPECT_EQ(kv::prog::loaded_port_number(40, 6), 121);
  EXPECT_EQ(kv::prog::loaded_port_number(45, 6), 125);
}

}  // namespace

// The port classes 1..9 by which hosts name ports (port number = index +
// the class's offset), their counts, and the enumeration behind them: the
// port unit's refresh, and the serial class, whose count is fixed.
#pragma once

#include <cstdint>
#include <optional>

#include "kv/transport/port_table.h"

namespace kv::unitwin {

inline constexpr std::int32_t kSerialClassCount = 4;

// The class of a host's class code; nullptr outside 1..9.
const transport::PortClass* port_class_of_code(std::uint32_t port_class);
// The port of (class, index); nothing when the class is not 1..9 or the
// index lies outside 1 .. the class's range, so that an index never reaches
// a port of another class.
std::optional<std::uint16_t> port_number_of(std::uint32_t port_class, std::uint32_t index);

void mark_port_list_stale();
void mark_serial_ports_uncounted();
// Refreshes the port table when it is stale and counts the serial class
// once. Every failure inside is dropped.
void enumerate_all_port_types() noexcept;
// As the last enumeration left it; 0 outside 1..9.
std::int32_t port_class_count(std::uint32_t port_class);

}  // namespace kv::unitwin

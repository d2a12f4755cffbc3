// The operations on the host's menu, as every library hands them to the
// host's menu callback (32-bit on the wire).
#pragma once

#include <cstdint>

namespace kv {

enum menu_command_type : std::int32_t {
  MenuAddEntry = 0,
  MenuRemove = 1,
  MenuRemoveAll = 2,
  MenuChangeString = 3,
  MenuItemEnabled = 4,
  MenuItemDisabled = 5,
  MenuItemChecked = 6,
  MenuItemUnchecked = 7,
  MenuAddSeparator = 8,
  MenuAddSubmenu = 9,
  MenuSetName = 10,
  MenuTest1 = 11,
  MenuTest2 = 12,
};

}  // namespace kv

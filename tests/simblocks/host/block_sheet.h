// The block sheet: everything a block declared, as text, one fact a line.
#pragma once

#include <string>

#include "block_host.h"

namespace sfhost {

std::string block_sheet(const BlockHost& host);

}  // namespace sfhost

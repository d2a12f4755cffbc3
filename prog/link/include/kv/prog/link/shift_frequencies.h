// The shift frequencies a probe runs at after a link reset: the stored ones
// when the device asks not to lower them on reset, else the reset table.
#pragma once

namespace kv::prog {

void apply_saved_shift_frequencies();

}  // namespace kv::prog

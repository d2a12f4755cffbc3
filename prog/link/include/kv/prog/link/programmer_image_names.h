// The stand-alone programmer's kernel and firmware image names as this
// library's firmware update looks for them, by the programmer's model code.
#pragma once

#include <cstdint>
#include <optional>

#include "kv/probe/probe_contact.h"

namespace kv::prog {

// Nothing for a model whose names stay as the last contact set them
// (2, 3, and any code no row names).
std::optional<probe::ProgrammerImageBaseNames> programmer_image_names_for_model(std::int32_t model);

}  // namespace kv::prog

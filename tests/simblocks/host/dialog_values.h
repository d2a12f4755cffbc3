// The simulator's built-in data types as the host handles them, and the
// conversion of a dialog value (doubles) into a run-time parameter's type.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sfhost {

// 0 for an id the host does not know.
std::size_t type_size(int type_id);
// "int16", "single", ...; "invalid" for an id the host does not know.
std::string type_name(int type_id);
// SF_TYPE_INVALID for a name the host does not know.
int type_id_of(std::string_view name);

// Integer types: round to nearest, halves away from zero, then saturate to
// the type's range; NaN gives 0. single: the nearest float. boolean: 1 for
// any value other than 0. The host's own choice, as the simulator's
// conversion is not available here.
std::vector<unsigned char> convert_dialog_value(const std::vector<double>& values, int type_id);

}  // namespace sfhost

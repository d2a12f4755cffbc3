// Data types and dialog value conversion of the host.
#include "dialog_values.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "sf_record.h"

namespace sfhost {
namespace {

// Maps data type ids to names and byte sizes, and turns dialog doubles into the raw bytes of a
// chosen type. The lookups share one constant table, but convert_dialog_value chooses through its
// own switch, so a new type needs both a table row and a case. The lookups answer an unknown id
// with a neutral value, whereas the conversion throws.
struct TypeInfo {
  int id;
  const char* name;
  std::size_t size;
};

constexpr TypeInfo kTypes[] = {
    {SF_TYPE_DOUBLE, "double", 8}, {SF_TYPE_SINGLE, "single", 4}, {SF_TYPE_INT8, "int8", 1},
    {SF_TYPE_UINT8, "uint8", 1},   {SF_TYPE_INT16, "int16", 2},   {SF_TYPE_UINT16, "uint16", 2},
    {SF_TYPE_INT32, "int32", 4},   {SF_TYPE_UINT32, "uint32", 4}, {SF_TYPE_BOOLEAN, "boolean", 1},
};

const TypeInfo* find_type(int type_id) {
  for (const TypeInfo& type : kTypes)
    if (type.id == type_id) return &type;
  return nullptr;
}

// Rounds and clamps while still in double, because casting a double outside T's range to an
// integer is undefined. For int8_t, 127.6 rounds to 128 and gives 127, and -2.5 gives -3. NaN has
// to leave first: it fails both comparisons and would reach the cast.
template <typename T>
T rounded_saturated(double value) {
  if (std::isnan(value)) return 0;
  double r = std::round(value);
  if (r <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(r);
}

// IEEE rounding, with values beyond the largest float going to infinity.
float nearest_float(double value) {
  // A cast of a finite double beyond float's range is undefined in C++, so 1e39 is turned into
  // infinity by hand. Infinities and NaN skip this branch and go through the plain cast.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
    return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value > 0 ? 1 : -1));
  return static_cast<float>(value);
}

template <typename T>
void append(std::vector<unsigned char>& bytes, T value) {
  // The static type of the argument decides how many bytes are added, in the machine's own byte
  // order, so callers must pass the exact-width type.
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

}  // namespace

std::size_t type_size(int type_id) {
  const TypeInfo* type = find_type(type_id);
  return type != nullptr ? type->size : 0;
}

std::string type_name(int type_id) {
  const TypeInfo* type = find_type(type_id);
  return type != nullptr ? type->name : "invalid";
}

int type_id_of(std::string_view name) {
  for (const TypeInfo& type : kTypes)
    if (name == type.name) return type.id;
  return SF_TYPE_INVALID;
}

std::vector<unsigned char> convert_dialog_value(const std::vector<double>& values, int type_id) {
  std::vector<unsigned char> bytes;
  for (double value : values) {
    switch (type_id) {
      case SF_TYPE_DOUBLE:
        append(bytes, value);
        break;
      case SF_TYPE_SINGLE:
        append(bytes, nearest_float(value));
        break;
      case SF_TYPE_INT8:
        append(bytes, rounded_saturated<int8_t>(value));
        break;
      case SF_TYPE_UINT8:
        append(bytes, rounded_saturated<uint8_t>(value));
        break;
      case SF_TYPE_INT16:
        append(bytes, rounded_saturated<int16_t>(value));
        break;
      case SF_TYPE_UINT16:
        append(bytes, rounded_saturated<uint16_t>(value));
        break;
      case SF_TYPE_INT32:
        append(bytes, rounded_saturated<int32_t>(value));
        break;
      case SF_TYPE_UINT32:
        append(bytes, rounded_saturated<uint32_t>(value));
        break;
      case SF_TYPE_BOOLEAN:
        // Without the cast the conditional would be an int and add four bytes instead of one. NaN
        // compares unequal to 0.0 and so gives 1 here, unlike in the integer types.
        append(bytes, static_cast<uint8_t>(value != 0.0 ? 1 : 0));
        break;
      default:
        // Reached only when there is a value to convert; an empty list gives empty bytes for any
        // type id.
        throw std::invalid_argument("no conversion into type " + std::to_string(type_id));
    }
  }
  return bytes;
}

}  // namespace sfhost

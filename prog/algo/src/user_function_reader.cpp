/*
 * Reads the lines that define user functions, taking each field from a fixed column counted from
 * 1. A USER= line appends a record with one to three parameters; the two flag lines then mark a
 * record by its number. Lines of other kinds come back as UserLine::other.
 */
#include "kv/prog/algo/user_function_reader.h"

#include "kv/kstring.h"
#include "kv/prog/algo/field_reader.h"

namespace kv::prog::algo {
namespace {

inline constexpr std::size_t kDescriptionLength = 198;

// Kind at `column`, label after it, then minimum and maximum each after a "/".
bool read_parameter(FieldReader& fields, std::size_t column, UserFunctionParameter& parameter) {
  std::optional<std::uint32_t> kind = fields.hex(column, 1);
  std::optional<std::uint32_t> minimum = fields.hex(column + 12, 8);
  std::optional<std::uint32_t> maximum = fields.hex(column + 21, 8);
  if (!kind || !minimum || !maximum) return false;
  parameter.kind = static_cast<std::uint16_t>(*kind);
  parameter.label = trim_trailing(fields.text(column + 1, 10));
  parameter.minimum = *minimum;
  parameter.maximum = *maximum;
  return true;
}

// Without these slashes the text at `column` is taken as the description instead of a parameter.
bool parameter_follows(const FieldReader& fields, std::size_t length_above, std::size_t column) {
  return fields.length() > length_above &&
         fields.separators({{column + 11, '/'}, {column + 20, '/'}, {column + 29, '/'}});
}

UserLine read_user(FieldReader& fields, UserFunctionRead& read) {
  if (read.count >= kUserFunctionCapacity) return UserLine::other;
  user_function_record record;
  bool ok = fields.separators({{39, '/'}, {48, '/'}, {57, '/'}}) &&
            read_parameter(fields, 28, record.parameters[0]);
  std::size_t description = 58;
  if (ok && parameter_follows(fields, 86, 58)) {
    ok = read_parameter(fields, 58, record.parameters[1]);
    description = 88;
    if (ok && parameter_follows(fields, 116, 88)) {
      ok = read_parameter(fields, 88, record.parameters[2]);
      description = 118;
    }
  }
  // The record is stored only after this check, so a bad line uses up no slot.
  if (!ok) {
    fields.fail();
    return UserLine::invalid_user_function;
  }
  record.name = fields.text(6, 22);
  record.letters = fields.text(6, 2);
  record.description = fields.text(description, kDescriptionLength);
  read.functions[read.count++] = record;
  return UserLine::user_function;
}

UserLine read_flag(FieldReader& fields, std::size_t column, bool user_function_record::*flag,
                   UserFunctionRead& read) {
  if (!fields.separator(column + 1, '/')) return UserLine::other;
  std::optional<std::uint32_t> number = fields.hex(column, 1);
  // Numbers count from 1; others are ignored, though the line still counts as a flag line. It must
  // follow its USER= line, since read_user overwrites the whole slot.
  if (number && *number >= 1 && *number <= kUserFunctionCapacity) read.functions[*number - 1].*flag = true;
  return UserLine::flags;
}

}  // namespace

UserLine read_user_function_line(std::string_view line, UserFunctionRead& read) {
  FieldReader fields(line, read.error);
  if (line.starts_with("USER=")) return read_user(fields, read);
  if (line.starts_with("RESET_ON_USER="))
    return read_flag(fields, 15, &user_function_record::reset_on_use, read);
  if (line.starts_with("STOP_ON_USER="))
    return read_flag(fields, 14, &user_function_record::stop_on_use, read);
  return UserLine::other;
}

}  // namespace kv::prog::algo

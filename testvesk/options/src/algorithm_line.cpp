// The fixed-column lines of a flash algorithm file that carry the trim,
// base-address, range and partition settings.
#include "kv/session/algorithm_line.h"

#include <charconv>
#include <cmath>

#include "kv/kstring.h"

namespace kv::session {
namespace {

// Characters first..last (from 1) of the line, as far as it goes.
std::string_view field(std::string_view line, std::size_t first, std::size_t last) {
  // Columns count from 1, hence first - 1. The test keeps substr from throwing on a short line,
  // and substr itself clips a field that runs past the end.
  if (first > line.size()) return {};
  return line.substr(first - 1, last - first + 1);
}

// The length is tested first, so a line that stops before the column gives false and nothing is
// read past its end.
bool char_at(std::string_view line, std::size_t position, char c) {
  return position <= line.size() && line[position - 1] == c;
}

// Keeps references to both the line's characters and the result, so both must outlive it. A field
// that fails gives 0 and leaves its reason in the result.
class FieldReader {
 public:
  explicit FieldReader(std::string_view line, AlgorithmLine& result) : line_(line), result_(result) {}

  std::uint32_t hex(std::size_t first, std::size_t last, std::string_view what) {
    std::int32_t value = 0;
    // The "$" prefix marks the digits as hexadecimal, as in Pascal. The value comes back signed,
    // and the cast keeps its bits, so a negative one becomes an address from 0x80000000 up.
    if (str_to_long("$" + std::string(field(line_, first, last)), value))
      return static_cast<std::uint32_t>(value);
    note(what, first, last);
    return 0;
  }
  // Decimal, leading blanks skipped; anything else in the field fails it.
  long double decimal(std::size_t first, std::size_t last, std::string_view what) {
    std::string_view text = field(line_, first, last);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    long double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character it cannot use and also accepts "inf" and
    // "nan", so both the end of the field and finiteness are tested.
    if (!text.empty() && error == std::errc{} && end == text.data() + text.size() && std::isfinite(value)) {
      return value;
    }
    note(what, first, last);
    return 0;
  }

 private:
  void note(std::string_view what, std::size_t first, std::size_t last) {
    // Keeps the first problem of a line; later failures in the same line still give 0 but add no
    // text.
    if (!result_.problem.empty()) return;
    result_.problem = std::string(what) + " (characters " + std::to_string(first) + "-" +
                      std::to_string(last) + ") is no number";
  }
  std::string_view line_;
  AlgorithmLine& result_;
};

// Without a ';' find gives npos and substr keeps the whole line. The columns are counted in the
// trimmed text.
std::string cut_line(std::string_view raw) { return trim_string(raw.substr(0, raw.find(';'))); }

// The kind other makes apply_line pass over the line, while the problem text still reaches the
// debug log.
void separators_missing(AlgorithmLine& result, std::string_view keyword) {
  result.kind = AlgorithmLineKind::other;
  result.problem = std::string(keyword) + " line without its \"/\" separators in place";
}

// Takes the eight columns from first on, so 22 reads 22-29. The kind stays trim_value even if they
// hold no number; the value is then 0, which rules out trimming.
void read_trim_value(std::string_view line, std::size_t first, AlgorithmLine& result) {
  result.kind = AlgorithmLineKind::trim_value;
  result.number = FieldReader(line, result).hex(first, first + 7, "trim value");
}

}  // namespace

AlgorithmLine parse_algorithm_line(std::string_view raw) {
  // Owns the characters that line and read only view, so it has to live until the parse ends.
  const std::string text = cut_line(raw);
  const std::string_view line = text;
  AlgorithmLine result;
  FieldReader read(line, result);
  if (line.starts_with("ZUNFO_TRIM=")) {
    read_trim_value(line, 22, result);
  } else if (line.starts_with("09BIT_TRIM=")) {
    read_trim_value(line, 51, result);
  } else if (line.starts_with("09QD4_TRIM=")) {
    read_trim_value(line, 35, result);
  } else if (line.starts_with("NO_BASE_ADDRESS")) {
    if (!char_at(line, 16, '=') || !char_at(line, 25, '/')) {
      result.problem = "NO_BASE_ADDRESS line without \"=\" and \"/\" in place";
      return result;
    }
    result.kind = AlgorithmLineKind::base_address;
    result.number = read.hex(17, 24, "base address");
  } else if (line.starts_with("ADDR_RANGE=")) {
    // The keyword fills columns 1-11, the start 12-19 and the end 21-28, which puts the separators
    // at 20 and 29.
    if (!char_at(line, 20, '/') || !char_at(line, 29, '/')) {
      separators_missing(result, "ADDR_RANGE");
      return result;
    }
    result.kind = AlgorithmLineKind::address_range;
    result.range.start = read.hex(12, 19, "range start");
    result.range.end = read.hex(21, 28, "range end");
    // The optional columns are read together, once the line reaches column 42, where the last of
    // them begins. A shorter line leaves those members of the range at their defaults.
    if (line.size() > 41) {
      result.range.type = read.hex(30, 31, "range type");
      result.range.sector_mask = read.hex(33, 40, "sector mask");
      result.range.extra = read.hex(42, 49, "range extra");
    }
  } else if (line.starts_with("TRIM_RANGE=")) {
    if (!char_at(line, 20, '/') || !char_at(line, 29, '/')) {
      separators_missing(result, "TRIM_RANGE");
      return result;
    }
    result.kind = AlgorithmLineKind::trim_range;
    result.low = read.decimal(12, 19, "trim low");
    result.high = read.decimal(21, 28, "trim high");
    result.reference = read.decimal(30, 37, "trim reference");
  } else if (line.starts_with("ICS_RANGE=")) {
    // These fields are nine wide, one more than in TRIM_RANGE, so the second separator is at 30.
    if (!char_at(line, 20, '/') || !char_at(line, 30, '/')) {
      separators_missing(result, "ICS_RANGE");
      return result;
    }
    result.kind = AlgorithmLineKind::ics_range;
    // The file holds ten times the value used: 312500 becomes 31250.
    result.low = read.decimal(11, 19, "trim low") / 10;
    result.high = read.decimal(21, 29, "trim high") / 10;
    result.reference = read.decimal(31, 39, "trim reference") / 10;
  } else if (line.starts_with("USER=PA Partition")) {
    result.kind = AlgorithmLineKind::partition_support;
  }
  return result;
}

}  // namespace kv::session

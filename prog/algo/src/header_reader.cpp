/*
 * Reads the lines of an algorithm file into a HeaderRead. A code line supplies the algorithm's
 * address; any other line is compared with a keyword table, and the handler of a matching keyword
 * cuts its values out at fixed columns. Settings go to read.options, while actions on the target,
 * such as memory writes and delays, are queued in read.script in file order. The readers share
 * read.error, so after one bad number the later ones yield nothing, and the line that first set
 * the flag is kept.
 */
#include "kv/prog/algo/header_reader.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "kv/prog/algo/code_line.h"
#include "kv/prog/algo/field_reader.h"

namespace kv::prog::algo {
namespace {

using Handler = void (*)(FieldReader& fields, HeaderRead& read);

// The text is compared with the start of the line, case included. The handler is a plain function
// pointer, so a lambda in the table cannot capture anything.
struct Keyword {
  std::string_view text;
  Handler handler;
};

void set_flag(bool AlgorithmOptions::*flag, HeaderRead& read) { read.options.*flag = true; }

// A table at its capacity has no place for one more line: the line is invalid.
template <typename Table>
bool append_within(Table& table, std::size_t capacity, typename Table::value_type entry,
                   FieldReader& fields) {
  if (table.size() >= capacity) {
    fields.fail();
    return false;
  }
  table.push_back(std::move(entry));
  return true;
}

// Extends an entry that the new range touches, and adds a new entry only if there is none. With
// 0x1000-0x1FFF in the table, 0x2000-0x2FFF turns it into 0x1000-0x2FFF and needs no free place. A
// range that touches two entries extends both, and they stay separate entries.
template <typename Range>
void merge_range(std::vector<Range>& table, std::size_t capacity, std::uint32_t start, std::uint32_t end,
                 FieldReader& fields) {
  bool joined = false;
  for (Range& range : table) {
    if (range.end + 1 == start) {
      range.end = end;
      joined = true;
    }
    if (range.start == end + 1) {
      range.start = start;
      joined = true;
    }
  }
  if (joined) return;
  Range fresh;
  fresh.start = start;
  fresh.end = end;
  append_within(table, capacity, std::move(fresh), fields);
}

// Start at `column`, "/" after it, end after that, "/" after the end.
template <typename Range>
void read_range(FieldReader& fields, std::size_t column, std::vector<Range>& table, std::size_t capacity) {
  // A line without its slashes is passed over without marking the file; only a bad number between
  // them does that. For column 16 the slashes stand at 24 and 33.
  if (!fields.separators({{column + 8, '/'}, {column + 17, '/'}})) return;
  std::optional<std::uint32_t> start = fields.hex(column, 8);
  std::optional<std::uint32_t> end = fields.hex(column + 9, 8);
  if (start && end) merge_range(table, capacity, *start, *end, fields);
}

void timeout(FieldReader& fields, std::size_t column, std::uint32_t& target) {
  // `column` is where the digits begin, so the "=" sits just before it and the slash eight columns
  // after it.
  if (!fields.separators({{column - 1, '='}, {column + 8, '/'}})) return;
  std::optional<std::int32_t> seconds = fields.dec(column, 8);
  // Seconds become microseconds: 30 gives 30,000,000. An unreadable number puts the default in
  // place and has also set the error flag by then.
  target = seconds ? static_cast<std::uint32_t>(*seconds) * 1'000'000u : kDefaultTimeoutMicroseconds;
}

void no_base_address(FieldReader& fields, HeaderRead& read) {
  // Set before the separators are tested, because the keyword is valid without a value; the file's
  // base address then stays unset and take_base_address uses 0.
  read.options.no_base_address = true;
  if (!fields.separators({{16, '='}, {25, '/'}})) return;
  if (std::optional<std::uint32_t> base = fields.hex(17, 8)) read.options.file_base_address = *base;
}

void move_addresses(FieldReader& fields, HeaderRead& read) {
  if (!fields.separators({{24, '/'}, {33, '/'}, {42, '/'}})) return;
  std::optional<std::uint32_t> start = fields.hex(16, 8);
  std::optional<std::uint32_t> end = fields.hex(25, 8);
  std::optional<std::uint32_t> base = fields.hex(34, 8);
  // The entry is stored only when all three numbers parsed, so the table holds no half-read move.
  if (start && end && base)
    append_within(read.options.moves, kMoveCapacity, MoveEntry{*start, *end, *base}, fields);
}

void preserve_range(FieldReader& fields, HeaderRead& read) {
  // Leaving this early means the range is not even parsed, so a bad number in it does not mark the
  // file.
  if (read.keep_preserved) return;
  read_range(fields, 16, read.options.preserve_ranges, kPreserveRangeCapacity);
}

std::string_view trim_blanks_and_controls(std::string_view text) {
  // Without the cast, characters above 127 could be negative where char is signed, and would be
  // trimmed like blanks.
  auto keep = [](char c) { return static_cast<unsigned char>(c) > 32; };
  while (!text.empty() && !keep(text.front())) text.remove_prefix(1);
  while (!text.empty() && !keep(text.back())) text.remove_suffix(1);
  return text;
}

void test_value(FieldReader& fields, HeaderRead& read) {
  if (!fields.separators({{14, '/'}, {23, '/'}, {32, '/'}, {41, '/'}, {44, '/'}, {48, '/'}, {52, '/'}}))
    return;
  std::optional<std::uint32_t> kind = fields.hex(12, 2);
  std::optional<std::uint32_t> address = fields.hex(15, 8);
  std::optional<std::uint32_t> mask = fields.hex(24, 8);
  std::optional<std::uint32_t> value = fields.hex(33, 8);
  std::optional<std::uint32_t> dialog = fields.hex(42, 2);
  std::optional<std::uint32_t> buttons = fields.hex(45, 3);
  std::optional<std::uint32_t> answer = fields.hex(49, 3);
  if (!kind || !address || !mask || !value || !dialog || !buttons || !answer) return;
  // An unknown kind makes the line invalid, whereas the dialog type, buttons and answer below are
  // brought into range instead.
  if (*kind > comptypeByteWithAccess) {
    fields.fail();
    return;
  }
  constexpr std::uint16_t kOkButton = 1u << 2;
  test_value_record record{};
  record.kind = static_cast<std::uint8_t>(*kind);
  record.address = static_cast<std::int32_t>(*address);
  record.mask = static_cast<std::int32_t>(*mask);
  record.value = static_cast<std::int32_t>(*value);
  // A dialog type outside 1 to 4 becomes 0, as does an answer above 10 further down.
  record.dialog_type = static_cast<std::uint8_t>(*dialog >= 1 && *dialog <= 4 ? *dialog : 0);
  // Only the low 11 bits count. A value such as 0x800 leaves none of them, and the OK button is
  // then put in, so the record has at least one button.
  record.buttons = static_cast<std::uint16_t>(*buttons & 0x7FF);
  if (record.buttons == 0) record.buttons = kOkButton;
  record.answer = static_cast<std::int32_t>(*answer <= 10 ? *answer : 0);
  std::string_view message = fields.rest(53);
  // The message ends at the last slash, so it may contain slashes itself: "Fit A/B/ note" gives
  // "Fit A/B". Without a closing slash the message is empty.
  std::size_t last_slash = message.rfind('/');
  message = trim_blanks_and_controls(last_slash == std::string_view::npos ? std::string_view{}
                                                                          : message.substr(0, last_slash));
  // Cut to the size of the record's array before the copy, which has no bound of its own. No
  // terminator is added; message_length tells where the text ends.
  message = message.substr(0, sizeof record.message);
  record.message_length = static_cast<std::uint8_t>(message.size());
  std::copy(message.begin(), message.end(), record.message);
  append_within(read.options.test_values, kTestValueCapacity, record, fields);
}

void wait_value(FieldReader& fields, HeaderRead& read) {
  std::string_view letter = fields.text(20, 1);
  if (letter.empty()) return;
  const char width = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
  // Only B, W and L, in either case, are accepted; the line is otherwise skipped and the file is
  // not marked.
  if (width != 'B' && width != 'W' && width != 'L') return;
  if (!fields.separators({{21, '/'}, {30, '/'}, {39, '/'}, {48, '/'}, {57, '/'}})) return;
  std::optional<std::uint32_t> address = fields.hex(22, 8);
  std::optional<std::uint32_t> mask = fields.hex(31, 8);
  std::optional<std::uint32_t> value = fields.hex(40, 8);
  std::optional<std::int32_t> timeout_ms = fields.dec(49, 8);
  // The step is queued only when all four numbers are there. The timeout is decimal, unlike the
  // three hexadecimal fields before it.
  if (address && mask && value && timeout_ms) {
    read.script.push_back(WaitValueStep{width, *address, *mask, *value, *timeout_ms});
  }
}

void set_pc_and_run(FieldReader& fields, HeaderRead& read) {
  if (!fields.separator(24, '/')) return;
  if (std::optional<std::uint32_t> address = fields.hex(16, 8))
    read.script.push_back(SetPcAndRunStep{*address});
}

void nine_bit_trim(FieldReader& fields, HeaderRead& read) {
  // Where trimming does not apply the line is ignored whole, so errors in it do not count.
  if (read.keep_preserved || !read.trimming_enabled) return;
  // Unlike most handlers, this one marks the file when a separator is missing.
  if (!fields.separators({{20, '/'}, {29, '/'}, {32, '/'}, {41, '/'}, {50, '/'}, {59, '/'}})) {
    fields.fail();
    return;
  }
  std::optional<std::uint32_t> trim = fields.hex(12, 8);
  std::optional<std::uint32_t> fine = fields.hex(21, 8);
  std::optional<std::uint32_t> mask = fields.hex(30, 2);
  std::optional<std::uint32_t> store = fields.hex(33, 8);
  std::optional<std::uint32_t> fine_store = fields.hex(42, 8);
  std::optional<std::uint32_t> frequency = fields.hex(51, 8);
  if (!trim || !fine || !mask || !store || !fine_store || !frequency) return;
  TrimRequest request{*trim, *fine, static_cast<std::uint8_t>(*mask), *store, *fine_store, *frequency};
  // The option holds the last request read, and its presence is what set_classic_commands tests.
  // Each request is also queued as a step, so it takes its place among the other actions.
  read.options.trim = request;
  read.script.push_back(TrimStep{request});
}

// Parses its three fields only for the check: a bad number marks the file, while good values are
// dropped.
void erase_requires_a_reset(FieldReader& fields, HeaderRead&) {
  if (!fields.separators({{28, '/'}, {31, '/'}, {34, '/'}})) return;
  fields.hex(24, 4);
  fields.hex(29, 2);
  fields.hex(32, 2);
}

void put_regfile(FieldReader& fields, HeaderRead& read) {
  if (!fields.separators({{15, '/'}, {24, '/'}})) return;
  std::optional<std::uint32_t> number = fields.hex(13, 2);
  std::optional<std::uint32_t> value = fields.hex(16, 8);
  if (number && value) read.script.push_back(PutRegisterStep{static_cast<std::uint8_t>(*number), *value});
}

void addr_range(FieldReader& fields, HeaderRead& read) {
  if (!fields.separators({{20, '/'}, {29, '/'}})) return;
  std::optional<std::uint32_t> start = fields.hex(12, 8);
  std::optional<std::uint32_t> end = fields.hex(21, 8);
  if (start && end)
    append_within(read.options.address_ranges, kAddressRangeCapacity, AddressRange{*start, *end}, fields);
}

void blocking_mask(FieldReader& fields, HeaderRead& read) {
  if (!fields.separator(23, '/')) return;
  // The address range is optional. Without both of its slashes the mask applies to the whole
  // address space, 0 to 0xFFFFFFFF.
  const bool with_range = fields.separators({{32, '/'}, {41, '/'}});
  std::optional<std::uint32_t> mask = fields.hex(15, 8);
  std::optional<std::uint32_t> start = with_range ? fields.hex(24, 8) : std::optional<std::uint32_t>(0);
  std::optional<std::uint32_t> end =
      with_range ? fields.hex(33, 8) : std::optional<std::uint32_t>(0xFFFFFFFF);
  if (!mask || !start || !end) return;
  // The table counts as given only once an entry is stored; add_default_blocking relies on this
  // flag to decide whether to add its own entry.
  if (append_within(read.options.blocking_masks, kBlockingCapacity,
                    BlockingMaskRange{static_cast<std::int32_t>(*mask), *start, *end}, fields)) {
    read.options.blocking_table_given = true;
  }
}

void show_time_after_reset(FieldReader&, HeaderRead& read) {
  read.script.push_back(ShowTimeAfterResetStep{});
}

void delay(FieldReader& fields, HeaderRead& read) {
  if (!fields.separator(11, '/')) return;
  if (std::optional<std::int32_t> ms = fields.dec(7, 4)) read.script.push_back(DelayStep{*ms});
}

void boundary_mask(FieldReader& fields, HeaderRead& read) {
  if (!fields.separator(23, '/')) return;
  if (std::optional<std::uint32_t> mask = fields.hex(15, 8)) {
    read.options.boundary_mask = *mask;
    read.options.boundary_mask_given = true;
  }
}

void force_table_addr(FieldReader& fields, HeaderRead& read) {
  if (!fields.separators({{26, '/'}, {35, '/'}})) return;
  std::optional<std::uint32_t> entry = fields.hex(18, 8);
  std::optional<std::uint32_t> address = fields.hex(27, 8);
  // Entries are numbered from 1 and written in hexadecimal, so "00000010" is entry 16 and lands at
  // index 15. A number outside the table is ignored without marking the file.
  if (!entry || !address || *entry < 1 || *entry > kRoutineTableEntries) return;
  read.options.forced_entries[*entry - 1] = *address;
  // One such line switches the whole table: read_routine_table then takes each entry from
  // forced_entries and reads none from the target.
  read.options.forced_table = true;
}

void set_timing(FieldReader& fields, HeaderRead& read) {
  if (!fields.separator(14, '/')) return;
  if (std::optional<std::uint32_t> count = fields.hex(12, 2))
    read.options.set_timing_count = static_cast<std::uint8_t>(*count);
}

void address_paging(FieldReader& fields, HeaderRead& read) {
  if (!fields.separators({{24, '/'}, {33, '/'}})) return;
  std::optional<std::uint32_t> mask = fields.hex(16, 8);
  std::optional<std::uint32_t> value = fields.hex(25, 8);
  if (!mask || !value) return;
  // The complement is stored next to the mask: 0x0000FFFF gives 0xFFFF0000.
  read.options.paging = AddressPaging{true, *mask, ~*mask, *value};
}

void section_mask(FieldReader& fields, HeaderRead& read) {
  if (!fields.separator(30, '/')) return;
  if (std::optional<std::uint32_t> mask = fields.hex(22, 8)) read.options.section_mask = *mask;
}

// A bad value leaves the word unset without marking the file.
void param(FieldReader& fields, HeaderRead& read) {
  if (!fields.separators({{8, '/'}, {17, '/'}})) return;
  std::string_view digit = fields.text(7, 1);
  if (digit.empty() || digit[0] < '0' || digit[0] > '7' || fields.error()) return;
  std::optional<std::uint32_t>& word = read.options.parameter_words[static_cast<std::size_t>(digit[0] - '0')];
  // The first value read for a word wins, and later lines for the same word are ignored.
  if (word) return;
  // Read apart from the file's flag, which a bad value here must not set.
  bool value_error = false;
  // rest(1) is the whole line, so columns mean the same in both readers.
  FieldReader value_field(fields.rest(1), value_error);
  if (std::optional<std::uint32_t> value = value_field.hex(9, 8)) word = *value;
}

void requires_prog_version(FieldReader& fields, HeaderRead& read) {
  if (!fields.separator(27, '/')) return;
  std::string_view text = fields.text(23, 4);
  // The dot must be at column 24, which leaves one digit for the major version, as in "6.90".
  std::optional<bool> newer = fields.separator(24, '.') ? version_newer_than_engine(text) : std::nullopt;
  if (!newer) {
    fields.fail();
    return;
  }
  // Only a version above the engine's is recorded; an equal or older one leaves required_version
  // as it was.
  if (*newer) read.required_version = std::string(text);
}

void write_memory(FieldReader& fields, HeaderRead& read, std::uint8_t width) {
  // Two digits per byte, and the columns after the value move with it. Width 4 puts the value at
  // 12-19 and the address at 21-28; width 1 puts them at 12-13 and 15-22.
  const std::size_t value_digits = 2u * width;
  const std::size_t address_column = 13 + value_digits;
  if (!fields.separators({{12 + value_digits, '/'}, {address_column + 8, '/'}})) return;
  std::optional<std::uint32_t> value = fields.hex(12, value_digits);
  std::optional<std::uint32_t> address = fields.hex(address_column, 8);
  if (value && address) read.script.push_back(WriteMemoryStep{width, *value, *address});
}

// Makes the table entry for a keyword without a value: its handler sets the named option to true
// and reads nothing else from the line.
#define KV_FLAG(name, field)                                                               \
  Keyword {                                                                                \
    name, [](FieldReader&, HeaderRead& read) { set_flag(&AlgorithmOptions::field, read); } \
  }

// The columns in each handler follow from the length of its keyword, so changing a text here means
// changing the columns too.
const Keyword kKeywords[] = {
    KV_FLAG("RUNNING_ALGORITHM", running_algorithm),
    KV_FLAG("NO_BYTE_WRITES", no_byte_writes),
    KV_FLAG("SPEED_SHIFT_AFTER_ENABLE", speed_shift_after_enable),
    {"RUNNING_TIMEOUT_IN_SEC",
     [](FieldReader& f, HeaderRead& r) { timeout(f, 24, r.options.running_timeout_us); }},
    {"ERASE_TIMEOUT_IN_SEC",
     [](FieldReader& f, HeaderRead& r) { timeout(f, 22, r.options.erase_timeout_us); }},
    {"NO_SERIALIZE", [](FieldReader&, HeaderRead& r) { r.options.serialize_allowed = false; }},
    {"NO_CRC", [](FieldReader&, HeaderRead& r) { r.options.crc_allowed = false; }},
    KV_FLAG("NO_INDIVIDUAL_WRITES", no_individual_writes),
    {"NO_BASE_ADDRESS", no_base_address},
    {"NO_BUFFERING", [](FieldReader&, HeaderRead& r) { r.options.buffering = false; }},
    {"MOVE_ADDRESSES=", move_addresses},
    {"PRESERVE_RANGE=", preserve_range},
    {"CRC_KEEPOUT_RANGE=",
     [](FieldReader& f, HeaderRead& r) {
       read_range(f, 19, r.options.crc_keepout_ranges, kKeepoutCapacity);
     }},
    {"VERIFY_KEEPOUT_RANGE=",
     [](FieldReader& f, HeaderRead& r) {
       read_range(f, 22, r.options.verify_keepout_ranges, kKeepoutCapacity);
     }},
    {"TEST_VALUE=", test_value},
    {"WAIT_VALUE_TIMEOUT=", wait_value},
    KV_FLAG("PRESERVE_PARTITION", preserve_partition),
    {"SET_PC_AND_RUN=", set_pc_and_run},
    {"09BIT_TRIM=", nine_bit_trim},
    {"ERASE_REQUIRES_A_RESET=", erase_requires_a_reset},
    KV_FLAG("ALWAYS_RESET_ON_ERASE", always_reset_on_erase),
    KV_FLAG("DO_MASS_ERASE_AND_RESET", do_mass_erase_and_reset),
    {"PUT_REGFILE=", put_regfile},
    {"ADDR_RANGE=", addr_range},
    {"BLOCKING_MASK=", blocking_mask},
    {"SHOWTIMEAFTERHRESET", show_time_after_reset},
    {"DELAY=", delay},
    {"BOUNDARY_MASK=", boundary_mask},
    KV_FLAG("SHORT_TABLE", short_table),
    {"FORCE_TABLE_ADDR=", force_table_addr},
    KV_FLAG("USE_TABLE_KEY", use_table_key),
    KV_FLAG("BLANK_MODULE_ONLY", blank_module_only),
    KV_FLAG("DO_NOT_EXPAND_BUFFER_SIZE", do_not_expand_buffer_size),
    {"SET_TIMING=", set_timing},
    {"ADDRESS_PAGING=", address_paging},
    {"SRECORD_SECTION_MASK=", section_mask},
    KV_FLAG("PROGRAMMING_ALSO_DOES_VERIFY", programming_also_does_verify),
    KV_FLAG("FIXED_ADDRESS_READ", fixed_address_read),
    {"PARAM=", param},
    KV_FLAG("NO_TIMING_TEST", no_timing_test),
    {"REQUIRES_PROG_VERSION=", requires_prog_version},
    {"WRITE_LONG=", [](FieldReader& f, HeaderRead& r) { write_memory(f, r, 4); }},
    {"WRITE_WORD=", [](FieldReader& f, HeaderRead& r) { write_memory(f, r, 2); }},
    {"WRITE_BYTE=", [](FieldReader& f, HeaderRead& r) { write_memory(f, r, 1); }},
};

#undef KV_FLAG

void read_code_line(std::string_view line, HeaderRead& read, FieldReader& fields) {
  std::optional<CodeRecord> record = parse_code_line(line);
  if (!record) {
    fields.fail();
    return;
  }
  // Only the first code line sets the address. Later ones are still parsed above, so a damaged one
  // marks the file.
  if (read.algorithm_address) return;
  // The section mask has to be read before the first code line, or the address is stored unmasked.
  read.algorithm_address =
      read.options.section_mask ? record->address & *read.options.section_mask : record->address;
}

}  // namespace

// Tells whether "major.minor" is above the engine's version. The result is empty when there is no
// dot, nothing before it, a character that is not a digit, or more than two minor digits.
std::optional<bool> version_newer_than_engine(std::string_view text) {
  std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // An empty part counts as 0 and succeeds, which is how "6." is read as 6.00.
  auto digits = [](std::string_view part, std::uint32_t& value) {
    value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return true;
  };
  std::string_view minor_text = text.substr(dot + 1);
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  if (minor_text.size() > 2 || !digits(text.substr(0, dot), major) || !digits(minor_text, minor))
    return std::nullopt;
  // "6.9" is 6.90: the minor counts in hundredths.
  if (minor_text.size() < 2) minor *= minor_text.empty() ? 0 : 10;
  // The minor numbers are compared only when the major ones are equal.
  if (major != kEngineMajorVersion) return major > kEngineMajorVersion;
  return minor > kEngineMinorVersion;
}

void read_header_line(std::string_view line, HeaderRead& read) {
  // Remembered so that the line is recorded only if it turned the flag on itself.
  const bool error_before = read.error;
  FieldReader fields(line, read.error);
  if (is_code_line(line)) {
    read_code_line(line, read, fields);
  } else {
    for (const Keyword& keyword : kKeywords) {
      // The loop does not stop at a match, so a keyword that begins with another one would run
      // both handlers. A line that matches nothing is ignored.
      if (line.starts_with(keyword.text)) keyword.handler(fields, read);
    }
  }
  if (read.error && !error_before && !read.invalid_line) read.invalid_line = std::string(line);
}

// Gives the mask of the first range that contains the address, both ends included, so the order of
// overlapping ranges matters.
std::uint32_t blocking_mask_for_address(const AlgorithmOptions& options, std::uint32_t program_bytes_routine,
                                        std::uint32_t address) {
  for (const BlockingMaskRange& range : options.blocking_masks) {
    if (range.start <= address && address <= range.end) return static_cast<std::uint32_t>(range.mask);
  }
  // As check_blocks counts blocks as mask + 1, an address outside the table gets blocks of 2 bytes
  // when there is no byte routine, and of 1 byte otherwise.
  return program_bytes_routine == 0 ? 1 : 0;
}

}  // namespace kv::prog::algo

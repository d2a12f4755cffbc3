// The two passes over an ImageCraft debug file: source files, address ranges
// and file-level types first, then functions, lines and variables.
#include <charconv>
#include <memory>
#include <string>

#include "imagecraft_reader.h"
#include "kv/dbinfo/per_core.h"
#include "kv/kstring.h"

namespace kv::load::imagecraft {
namespace {

// Fills the debug database from the lines of one debug file in two passes. The first registers the
// source files, widens their address ranges and stores the types declared outside functions; the
// second needs those complete ranges and names to store functions, globals, locals and line
// records. Both follow the lines in order and keep the current directory, source file and function
// in the shared reader, which is partly reset between them. An operand that cannot be read throws
// a LineFault and ends the whole run.
constexpr std::uint32_t kProcedureType = dbinfo::type_code::procedure;

// A line with too few words gives an empty word, so this one test finds a missing operand.
void require_operand(const Line& line, std::size_t n, std::string_view what) {
  if (line.word(n).empty()) throw LineFault{line.number, "it has no " + std::string(what)};
}

// The folder part of the debug file's name, its delimiter kept.
std::string folder_of(const std::string& path) {
  const std::size_t last = path.find_last_of("/\\:");
  if (last == std::string::npos) return {};
  std::string folder = path.substr(0, last + 1);
  // A closing backslash goes unless it follows a drive colon: "C:\proj\a.dbg" gives "C:\proj", but
  // "C:\a.dbg" gives "C:\". A closing slash or colon stays.
  if (folder.back() == '\\' && (folder.size() < 2 || folder[folder.size() - 2] != ':')) folder.pop_back();
  return folder;
}

// Both passes must build the same name for the same FILE line, because the second pass finds the
// file by comparing names.
std::string full_file_name(Reader& reader, const Line& line) {
  // Without a DIR line the debug file's own folder is used. It is kept in the reader, so later
  // FILE lines share it until a DIR line replaces it.
  if (reader.directory.empty())
    reader.directory = std::string(add_path_delimiter(folder_of(reader.debug_file_name)).view());
  return reader.directory + std::string(line.word(1));
}

// When nothing matches, the index is left at the size of the list, which is the place the first
// pass fills by appending the new file. The pointer holds only until the list grows.
SourceFile* find_file(Reader& reader, const std::string& name, std::size_t& index) {
  for (index = 0; index < reader.files.size(); ++index)
    if (reader.files[index].name == name) return &reader.files[index];
  return nullptr;
}

// A range of 0 to 0 without the zero flag means that no address has been seen. Addresses 100, 80
// and 200 (hexadecimal) make it 100 to 100, then 80 to 100, then 80 to 200.
void widen_range(SourceFile& file, std::uint32_t address) {
  if (file.low_address == 0 && file.high_address == 0 && !file.zero_address_seen && address != 0) {
    file.low_address = address;
    file.high_address = address;
  } else if (address == 0) {
    // The flag tells a real address 0 from an empty range. Without it, 0 followed by 100 would
    // count 100 as the first address and lose the 0.
    file.zero_address_seen = true;
    file.low_address = 0;
  } else if (address < file.low_address) {
    file.low_address = address;
  } else if (address > file.high_address) {
    file.high_address = address;
  }
}

// These three share one layout: a source line number as operand 1 and an address as operand 2.
bool is_line_keyword(std::string_view keyword) {
  return keyword == "BLOCK" || keyword == "BLOCKEND" || keyword == "LINE";
}
bool is_aggregate_keyword(std::string_view keyword) { return keyword == "STRUCT" || keyword == "UNION"; }

void first_pass_line(Reader& reader, std::size_t position) {
  const Line& line = reader.lines[position];
  const std::string_view keyword = line.keyword();
  if (keyword == "DIR") {
    reader.directory = std::string(add_path_delimiter(line.word(1)).view());
  } else if (keyword == "FILE") {
    const std::string name = full_file_name(reader, line);
    std::size_t index = 0;
    if (find_file(reader, name, index) == nullptr) {
      // A result of 0 is taken as a refusal and stops the read. Each distinct name is registered
      // once; a repeated FILE line only selects the file again.
      if (dbinfo::PUT_DEBUG_FILE(name, false) == 0) throw FileRefused{};
      reader.files.push_back(SourceFile{name, 0, false, 0, {}});
    }
    reader.current_file = index;
  } else if (keyword == "FUNC" || is_line_keyword(keyword)) {
    // FUNC has its address in operand 2 like the line keywords, while FUNCEND has it in operand 1.
    widen_range(current_file(reader, line), hex_operand(line, 2));
    if (keyword == "FUNC") reader.in_function = true;
  } else if (keyword == "FUNCEND") {
    widen_range(current_file(reader, line), hex_operand(line, 1));
    reader.in_function = false;
  } else if (is_aggregate_keyword(keyword) && !reader.in_function) {
    // Types inside a function are passed over here and read with that function in the second pass,
    // where they go into the function's own scope.
    read_imagecraft_aggregate(position, current_file(reader, line).structs, reader);
  }
}

// The function that starts at `position`: its inner types, then its symbol
// with the end its FUNCEND gives; none without a FUNCEND.
void read_function(Reader& reader, std::size_t position) {
  const Line& head = reader.lines[position];
  // Must be set before the inner types are read, because names are looked up in the function's
  // scope only while this flag is on.
  reader.in_function = true;
  reader.function_structs.clear();
  std::string name(head.word(1));
  // A function without a name is called by the next free type number, for example "1001". Taking
  // it from the counter keeps pointer and array types, which are named by their own numbers, from
  // getting the same name.
  if (name.empty()) name = std::to_string(reader.take_type_index());
  reader.function_start = reader.function_end = hex_operand(head, 2);
  // A provisional end: the highest address on the function's line records. With a start of 100 and
  // lines at 104 and 120 (hexadecimal) it is 120. It remains in force for the locals when no
  // FUNCEND follows.
  for (std::size_t i = position + 1; i < reader.lines.size() && reader.lines[i].keyword() != "FUNCEND"; ++i)
    if (is_line_keyword(reader.lines[i].keyword()))
      reader.function_end = std::max(reader.function_end, hex_operand(reader.lines[i], 2));
  // This looks ahead without moving the pass, which still visits the same lines afterwards for
  // line records and locals. The types have to be read here, since the second pass has no case for
  // them.
  for (std::size_t i = position + 1; i < reader.lines.size(); ++i) {
    const Line& line = reader.lines[i];
    if (is_aggregate_keyword(line.keyword())) {
      read_imagecraft_aggregate(i, reader.function_structs, reader);
    } else if (line.keyword() == "FUNCEND") {
      // The stated end replaces the provisional one before the pass reaches the locals, which take
      // their range from it.
      reader.function_end = hex_operand(line, 1);
      const SourceFile& file = current_file(reader, head);
      // The symbol carries the range of the whole source file; the function's own start goes in as
      // the value. The cast keeps the bits, so an address from 80000000 hexadecimal up becomes a
      // negative number.
      if (!dbinfo::PUT_DEBUG_SYMBOL(dbinfo::MAJOR_ATTR_FUNCTION,
                                    dbinfo::minor_attribute_bit(dbinfo::MINOR_ATTR_NONE), kProcedureType,
                                    nullptr, file.low_address, file.high_address,
                                    static_cast<std::int32_t>(reader.function_start), {}, name, nullptr))
        return;
      // Ties the address to the symbol stored last, so it must follow that call directly. The
      // return above keeps an address from being tied to an earlier symbol when this one was not
      // stored.
      dbinfo::PUT_DEBUG_ADDRESS(reader.function_start, dbinfo::get_last_debug_symbol());
      return;
    }
  }
}

void store_global(Reader& reader, const Line& line) {
  require_operand(line, 1, "name");
  const std::uint32_t address = hex_operand(line, 2);
  // The reference stays valid while the type is resolved, as files are added to the list only in
  // the first pass.
  const SourceFile& file = current_file(reader, line);
  // Resolving may store pointer and array types of its own, so it is done before the symbol that
  // refers to the result. A line without a type word gives type 0.
  const std::uint32_t type = resolve_imagecraft_type(line.word(3), reader, line);
  if (!dbinfo::PUT_DEBUG_SYMBOL(
          dbinfo::MAJOR_ATTR_GLOBAL_VAR, dbinfo::minor_attribute_bit(dbinfo::MINOR_ATTR_NONE), type, nullptr,
          file.low_address, file.high_address, static_cast<std::int32_t>(address), {}, line.word(1), nullptr))
    return;
  dbinfo::PUT_DEBUG_ADDRESS(address, dbinfo::get_last_debug_symbol());
}

// A local lives at a frame offset: a location of one expression byte and a
// frame-base record of one byte.
void store_local(Reader& reader, const Line& line) {
  require_operand(line, 1, "name");
  // The offset is decimal and may have a sign, such as -4 or +6, unlike the hexadecimal address of
  // a global.
  const std::int32_t offset = dec_operand(line, 2);
  const std::uint32_t type = resolve_imagecraft_type(line.word(3), reader, line);
  auto location = std::make_unique<dbinfo::debug_more_record>();
  location->address_size = dbinfo::get_large_pointer_size();
  location->bytes = {0};
  auto frame_base = std::make_unique<dbinfo::extra_info_record>();
  frame_base->kind = dbinfo::kExtraInfoFrameBase;
  frame_base->bytes = {0};
  // The range is that of the enclosing function, not of the file, so read_function must have run
  // for the FUNC line first. Both records are handed over and must not be used afterwards.
  dbinfo::PUT_DEBUG_SYMBOL(dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR,
                           dbinfo::minor_attribute_bit(dbinfo::MINOR_ATTR_NONE), type, std::move(location),
                           reader.function_start, reader.function_end, offset, {}, line.word(1),
                           std::move(frame_base));
}

// Lets later DEFGLOBAL and DEFSTATIC lines count as file-level again and keeps the function's
// structure names from reaching the next function.
void end_function(Reader& reader) {
  reader.in_function = false;
  reader.function_start = reader.function_end = 0;
  reader.function_structs.clear();
}

void second_pass_line(Reader& reader, std::size_t position) {
  const Line& line = reader.lines[position];
  const std::string_view keyword = line.keyword();
  if (keyword == "DIR") {
    reader.directory = std::string(add_path_delimiter(line.word(1)).view());
  } else if (keyword == "FILE") {
    std::size_t index = 0;
    // Only the index matters here. The name is found because the first pass registered every FILE
    // line with the same directory rules.
    find_file(reader, full_file_name(reader, line), index);
    reader.current_file = index;
  } else if (keyword == "START") {
    // The value is not kept; the call makes a START line without a valid hexadecimal operand a
    // fault.
    hex_operand(line, 1);
  } else if (keyword == "FUNC") {
    read_function(reader, position);
  } else if ((keyword == "DEFGLOBAL" || keyword == "DEFSTATIC") && !reader.in_function) {
    store_global(reader, line);
  } else if (keyword == "FUNCEND") {
    end_function(reader);
  } else if (is_line_keyword(keyword)) {
    const std::int32_t number = dec_operand(line, 1);
    const std::uint32_t address = hex_operand(line, 2);
    // Called for its check alone: it throws when no FILE line came before, so the optional index
    // read next has a value.
    current_file(reader, line);
    // The file number handed over counts from 1, so the first file, index 0, is number 1.
    dbinfo::PUT_DEBUG_LINE(address, static_cast<std::uint32_t>(*reader.current_file + 1), number);
  } else if (keyword == "DEFLOCAL") {
    store_local(reader, line);
  }
}

}  // namespace

SourceFile& current_file(Reader& reader, const Line& line) {
  if (!reader.current_file || *reader.current_file >= reader.files.size())
    throw LineFault{line.number, "it comes before the first FILE line"};
  return reader.files[*reader.current_file];
}

std::uint32_t hex_operand(const Line& line, std::size_t n) {
  const std::string_view text = line.word(n);
  std::uint32_t value = 0;
  // The whole word must be digits without a prefix. "1F0" gives 496, while "0x1F0" stops at the x
  // and is a fault, as is a value above FFFFFFFF.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size())
    throw LineFault{line.number, "operand " + std::to_string(n) + " (\"" + std::string(text) +
                                     "\") is no hexadecimal number of 32 bits"};
  return value;
}

std::int32_t dec_number(std::string_view text, const Line& line, std::string_view what) {
  std::int32_t value = 0;
  // from_chars accepts a minus sign but no plus sign, so one leading plus is stepped over: "+12"
  // gives 12. A plus alone leaves no digits and is a fault.
  const char* first = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value, 10);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size())
    throw LineFault{line.number, "its " + std::string(what) + " (\"" + std::string(text) +
                                     "\") is no decimal number of 32 bits"};
  return value;
}

std::int32_t dec_operand(const Line& line, std::size_t n) {
  return dec_number(line.word(n), line, "operand " + std::to_string(n));
}

// The lines must not change between the passes. Files, their ranges, file-level structure names
// and the type counter carry over from the first to the second.
void run_passes(Reader& reader) {
  for (std::size_t i = 0; i < reader.lines.size(); ++i) first_pass_line(reader, i);
  // The file may end inside a function; a flag left on would make the second pass skip the globals
  // ahead of the first function.
  reader.in_function = false;
  // Without this the last DIR of the first pass would apply to FILE lines ahead of the first DIR,
  // and their names would no longer match the registered ones.
  reader.directory.clear();
  reader.current_file.reset();
  for (std::size_t i = 0; i < reader.lines.size(); ++i) second_pass_line(reader, i);
}

}  // namespace kv::load::imagecraft

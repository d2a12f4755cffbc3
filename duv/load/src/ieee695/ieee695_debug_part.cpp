// The debug part: types (BB1, BB2), symbols with their scopes (BB3), source
// files and lines (BB5), assembler information passed over (BB10), then the
// external part.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ieee695_attributes.h"
#include "ieee695_reader.h"
#include "kv/dbinfo/per_core.h"
#include "kv/kstring.h"
#include "kv/load/ieee695_module.h"
#include "module_guard.h"

namespace kv::load::ieee695 {

bool read_external_part();
void read_debug_and_external_parts();

namespace {

// Limits the nesting of both BB3 and BB5 blocks: the 257th open level is refused.
constexpr std::size_t kMaxLevels = 256;
// The scope end a symbol starts with. It stays unless the block that holds the symbol closes and
// puts its own end address there.
constexpr std::uint32_t kVisibleEverywhere = 0xFFFFFFFFu;
constexpr std::uint16_t kAutomaticVariable = 1;
constexpr std::uint16_t kRegisterVariable = 2;
constexpr std::uint16_t kLineNumber = 7;
constexpr std::uint16_t kScopeAdjustment = 9;
constexpr std::uint16_t kLockedRegisterVariable = 10;

struct BlockHeader {
  std::size_t offset = 0;
  std::uint32_t type = 0;
  std::uint32_t length = 0;
  std::string name;
};

// Refused: the error code with the record named.
struct Refusal {
  // The code, the record name and the file offset go to fail_record when read_debug_part catches
  // this.
  std::uint8_t code;
  const char* record;
  std::size_t offset;
};

// When the current byte begins no block, nothing is consumed, so the caller can still read that
// byte as something else.
bool read_block_header(BlockHeader& header) {
  if (current_byte() != kBlockBegin) return false;
  header.offset = reader().position;
  step();
  if (!read_number()) return false;
  header.type = reader().number;
  if (!read_number()) return false;
  header.length = reader().number;
  if (!read_string()) return false;
  header.name = reader().name;
  return true;
}

// A byte where a block's next record should start.
[[noreturn]] void refuse_stray_byte(const char* block, std::size_t offset) {
  fail(kIeee695BadDebugBlock, at_end() ? "the file ends inside the block"
                                       : "the byte $" + std::string(hex_byte(current_byte()).view()) +
                                             " starts no record the block takes");
  throw Refusal{kIeee695BadDebugBlock, block, offset};
}

// Both tests look at two bytes without moving the position.
bool is_assignment_n() { return current_byte() == kAssignment && next_byte() == letter('N'); }
bool is_attribute_n() { return current_byte() == kAttribute && next_byte() == letter('N'); }

// Extension bytes of a TY record, copied as they stand up to the first byte
// that is no number; more than the 4096 bytes a type holds is refused.
bool copy_extension_bytes(std::vector<std::uint8_t>& bytes) {
  ReaderState& r = reader();
  while (!at_end() && current_byte() <= 0x84) {
    // A byte below $80 is a whole item. From $80 to $84 the low four bits count the bytes that
    // follow, so $82 makes an item of 3 bytes.
    const std::size_t item = current_byte() < 0x80 ? 1 : 1 + (current_byte() & 0x0F);
    // Checked before the copy, since an item may announce more bytes than the file has left.
    if (r.file.size() - r.position < item) {
      fail(kIeee695BadDebugBlock, "the file ends inside its extension");
      return false;
    }
    if (bytes.size() + item > dbinfo::kMaxExtensionBytes) {
      fail(kIeee695BadDebugBlock,
           "its extension is longer than " + std::to_string(dbinfo::kMaxExtensionBytes) + " bytes");
      return false;
    }
    bytes.insert(bytes.end(), r.file.begin() + static_cast<std::ptrdiff_t>(r.position),
                 r.file.begin() + static_cast<std::ptrdiff_t>(r.position + item));
    r.position += item;
  }
  return true;
}

// Each type is an NN record with the name followed by a TY record. The loop has no test for the
// end of the file: anything other than an NN record or the block end is refused, which also stops
// it there.
void read_types() {
  ReaderState& r = reader();
  while (current_byte() != kBlockEnd) {
    const std::size_t start = r.position;
    if (current_byte() != kName || !read_name_record()) throw Refusal{kIeee695BadDebugBlock, "NN", start};
    // Copied now, because r.name is the reader's shared buffer for the last name read.
    const std::string name = r.name;
    const std::size_t type_start = r.position;
    if (current_byte() != kType) throw Refusal{kIeee695BadDebugBlock, "TY", type_start};
    step();
    if (!read_number()) throw Refusal{kIeee695BadDebugBlock, "TY", type_start};
    const std::uint32_t type_index = r.number;
    if (current_byte() != letter('N')) throw Refusal{kIeee695BadDebugBlock, "TY", type_start};
    step();
    // Two numbers follow the letter N. The first is passed over and the second is kept as the type
    // code.
    if (!read_number() || !read_number()) throw Refusal{kIeee695BadDebugBlock, "TY", type_start};
    const std::uint32_t type_code = r.number;
    std::vector<std::uint8_t> bytes;
    if (!copy_extension_bytes(bytes)) throw Refusal{kIeee695BadDebugBlock, "TY", type_start};
    if (!dbinfo::PUT_DEBUG_TYPE(name, type_index, type_code, bytes))
      throw Refusal{kIeee695NoSpaceForDebugInfo, "TY", type_start};
  }
  step();
}

// A high-level module block (BB3) with its nested blocks.
class ModuleBlock {
 public:
  // Symbols are built from state left by earlier records: NN sets the reader's name, ATN fills
  // atn_, and the assignment supplies the address. Their order in the file therefore decides which
  // name and type a symbol gets.
  void read() {
    ReaderState& r = reader();
    for (;;) {
      const std::size_t start = r.position;
      switch (current_byte()) {
        case kName:
          if (!read_name_record()) throw Refusal{kIeee695BadDebugBlock, "NN", start};
          break;
        case kAttribute:
          read_attribute(start);
          break;
        case kAssignment:
          if (!read_checked_asn()) throw Refusal{kIeee695BadDebugBlock, "AS", start};
          create_symbol(r.assigned_value, start);
          break;
        case kBlockBegin:
          enter_block(start);
          break;
        case kBlockEnd:
          step();
          // With no nested block open, this end closes the BB3 block itself. Only the end of a
          // nested block is followed by an address, which leave_block reads.
          if (levels_.empty()) return;
          leave_block(start);
          break;
        default:
          refuse_stray_byte("BB3", start);
      }
    }
  }

 private:
  struct Level {
    std::uint32_t start = 0;
    std::vector<dbinfo::debug_symbol_record*> symbols;
  };

  void read_attribute(std::size_t start) {
    if (!is_attribute_n() || !read_atn(true, atn_)) throw Refusal{kIeee695BadDebugBlock, "AT", start};
    // These attributes make no symbol; their miscellaneous records are passed over so that the
    // next record starts at the right byte.
    if (atn_.announces_miscellaneous_records()) {
      if (!skip_miscellaneous_records(atn_.miscellaneous_count))
        throw Refusal{kIeee695BadDebugBlock, "ATN", start};
      return;
    }
    // At module level the attribute's own value is not used as an address. A symbol comes only
    // from an ASN record, either directly behind the attribute or met later by read().
    if (levels_.empty()) {
      if (!is_assignment_n()) return;
      const std::size_t asn = reader().position;
      if (!read_checked_asn()) throw Refusal{kIeee695BadDebugBlock, "ASN", asn};
      create_symbol(reader().assigned_value, asn);
      return;
    }
    switch (atn_.attribute) {
      case kAutomaticVariable:
      case kRegisterVariable:
      case kLockedRegisterVariable:
        // Inside a function these attributes carry their position as the first value, so the
        // symbol is made at once without waiting for an ASN record.
        address_ = atn_.values[1];
        create_symbol(address_, start);
        break;
      case kScopeAdjustment:
        // Symbol index 0 means the symbol stored last: its scope start moves up by the value, so a
        // start of $1000 with a value of 8 becomes $1008. With another index a new symbol is made
        // at the address used last.
        if (atn_.symbol_index == 0) {
          if (dbinfo::debug_symbol_record* last = dbinfo::get_last_debug_symbol())
            last->scope_start += atn_.values[1];
        } else {
          create_symbol(address_, start);
        }
        break;
      default:
        break;
    }
  }

  // Takes the type and attribute from atn_ and the name from the reader, so both must be read
  // before the call. The address is remembered for a later scope adjustment.
  void create_symbol(std::uint32_t address, std::size_t start) {
    address_ = address;
    std::unique_ptr<dbinfo::extra_info_record> extra;
    if (atn_.attribute == kAutomaticVariable) extra = dbinfo::make_stack_usage_record(stack_size_);
    if (!dbinfo::PUT_DEBUG_SYMBOL(static_cast<std::uint8_t>(atn_.attribute),
                                  dbinfo::minor_attribute_bit(dbinfo::MINOR_ATTR_NONE), atn_.type_index,
                                  nullptr, scope_start_, kVisibleEverywhere,
                                  static_cast<std::int32_t>(address), {}, reader().name, std::move(extra)))
      throw Refusal{kIeee695BadDebugBlock, "symbol's", start};
    dbinfo::debug_symbol_record* symbol = dbinfo::get_last_debug_symbol();
    // Only symbols with attributes 3 to 8 or 19 also get an address record.
    const bool indexed = (atn_.attribute >= 3 && atn_.attribute <= 8) || atn_.attribute == 19;
    if (indexed && !dbinfo::PUT_DEBUG_ADDRESS(address, symbol))
      throw Refusal{kIeee695BadDebugBlock, "symbol's", start};
    // The level keeps a plain pointer to the database's record, so that leave_block can fill in
    // the scope end. The record must stay in place until then.
    if (!levels_.empty()) levels_.back().symbols.push_back(symbol);
  }

  // A nested block becomes a symbol and opens a level. After the header come the stack size, the
  // type index and the start address, in this order; further numbers are passed over.
  void enter_block(std::size_t start) {
    ReaderState& r = reader();
    BlockHeader header;
    if (!read_block_header(header) || !read_number()) throw Refusal{kIeee695BadDebugBlock, "BB", start};
    const auto stack_size = static_cast<std::uint16_t>(r.number);
    if (!read_number()) throw Refusal{kIeee695BadDebugBlock, "BB", start};
    const std::uint32_t type_index = r.number;
    if (!read_number()) throw Refusal{kIeee695BadDebugBlock, "BB", start};
    const std::uint32_t address = r.number;
    if (!skip_numbers()) throw Refusal{kIeee695BadDebugBlock, "BB", start};
    if (levels_.size() == kMaxLevels) throw Refusal{kIeee695NoSpaceForDebugInfo, "BB", start};
    // The block's own symbol is visible from the start of the block around it, so this start is
    // saved before scope_start_ moves to the new block.
    const std::uint32_t enclosing_start = scope_start_;
    levels_.push_back(Level{address, {}});
    if (!dbinfo::PUT_DEBUG_SYMBOL(static_cast<std::uint8_t>(header.type),
                                  dbinfo::minor_attribute_bit(dbinfo::MINOR_ATTR_NONE), type_index, nullptr,
                                  enclosing_start, kVisibleEverywhere, static_cast<std::int32_t>(address), {},
                                  header.name, dbinfo::make_stack_usage_record(stack_size)))
      throw Refusal{kIeee695BadDebugBlock, "BB", start};
    dbinfo::debug_symbol_record* function = dbinfo::get_last_debug_symbol();
    if (!dbinfo::PUT_DEBUG_ADDRESS(address, function)) throw Refusal{kIeee695BadDebugBlock, "BB", start};
    // The new level is already on the stack, so the enclosing one is second from the end. An
    // outermost block has none, and its symbol keeps kVisibleEverywhere.
    if (levels_.size() >= 2) levels_[levels_.size() - 2].symbols.push_back(function);
    stack_size_ = stack_size;
    scope_start_ = address;
  }

  // The number behind the block end becomes the scope end of every symbol collected in this level.
  // The scope start then returns to the enclosing block: after a block at $1010 inside one at
  // $1000 it is $1000 again, and 0 outside them all.
  void leave_block(std::size_t start) {
    if (!read_number()) throw Refusal{kIeee695BadDebugBlock, "BE", start};
    for (dbinfo::debug_symbol_record* symbol : levels_.back().symbols) symbol->scope_end = reader().number;
    levels_.pop_back();
    scope_start_ = levels_.empty() ? 0 : levels_.back().start;
  }

  std::vector<Level> levels_;
  AttributeRecord atn_;
  std::uint32_t scope_start_ = 0;
  std::uint16_t stack_size_ = 0;
  std::uint32_t address_ = 0;
};

// A line-number block (BB5) with its nested blocks, each a source file.
class LineBlock {
 public:
  void read(const BlockHeader& header) {
    ReaderState& r = reader();
    if (!skip_numbers()) throw Refusal{kIeee695BadDebugBlock, "BB5", header.offset};
    // The outer block is pushed like a nested one, so the loop ends exactly when the end of the
    // outer block pops the last file.
    enter_file(header);
    while (!files_.empty()) {
      const std::size_t start = r.position;
      switch (current_byte()) {
        case kAttribute:
          if (!is_attribute_n() || !read_atn(true, atn_)) throw Refusal{kIeee695BadDebugBlock, "AT", start};
          if (atn_.announces_miscellaneous_records() && !skip_miscellaneous_records(atn_.miscellaneous_count))
            throw Refusal{kIeee695BadDebugBlock, "ATN", start};
          break;
        case kName:
          if (!read_name_record()) throw Refusal{kIeee695BadDebugBlock, "NN", start};
          break;
        case kAssignment:
          put_line(start);
          break;
        case kBlockBegin: {
          BlockHeader nested;
          if (!read_block_header(nested) || !skip_numbers())
            throw Refusal{kIeee695BadDebugBlock, "BB", start};
          enter_file(nested);
          break;
        }
        case kBlockEnd:
          step();
          // Lines that follow belong to the enclosing file again, since put_line takes the file
          // from the top of the stack.
          files_.pop_back();
          break;
        default:
          refuse_stray_byte("BB5", start);
      }
    }
  }

 private:
  void enter_file(const BlockHeader& header) {
    if (files_.size() == kMaxLevels) throw Refusal{kIeee695NoSpaceForDebugInfo, "BB", header.offset};
    if (!dbinfo::add_debug_file(header.name)) throw Refusal{kIeee695NoSpaceForDebugInfo, "BB", header.offset};
    // The count straight after the add serves as the new file's number.
    files_.push_back(dbinfo::get_debug_file_count());
  }

  // The ASN record gives the address, and the last ATN record read gives the line as its first
  // value. That record must have attribute 7 and at least two values, or the line is refused.
  void put_line(std::size_t start) {
    if (!read_checked_asn() || atn_.attribute != kLineNumber || atn_.value_count < 2)
      throw Refusal{kIeee695BadDebugBlock, "ASN", start};
    if (!dbinfo::PUT_DEBUG_LINE(reader().assigned_value, files_.back(),
                                static_cast<std::int32_t>(atn_.values[1])))
      throw Refusal{kIeee695BadDebugBlock, "ASN", start};
  }

  // The file number of each open level, whole (not cut to 8 bits).
  std::vector<std::uint32_t> files_;
  AttributeRecord atn_;
};

// Assembler information: a length leads to the next block; without one,
// nested blocks are counted to the matching end.
void pass_over_assembler_block(const BlockHeader& header, std::uint64_t next_block) {
  if (header.length != 0) {
    // The target must lie behind this block's start; a jump back would read the same blocks over
    // and over.
    if (next_block <= header.offset) throw Refusal{kIeee695BadDebugBlock, "BB10", header.offset};
    // The sum is kept in 64 bits and cut to the largest 32-bit offset here, so a huge length
    // cannot wrap round to a small one.
    seek(static_cast<std::uint32_t>(std::min<std::uint64_t>(next_block, 0xFFFFFFFFu)));
    return;
  }
  // Starts at 1 for the block whose header has been read, so its matching end brings the depth to
  // 0.
  std::size_t depth = 1;
  while (!at_end() && depth > 0) {
    if (current_byte() == kBlockBegin) ++depth;
    if (current_byte() == kBlockEnd) --depth;
    step();
  }
}

// Reads blocks until a byte that begins none. A Refusal thrown at any depth ends up in the catch
// below, which names the record and answers false; what was stored before it stays in the
// database.
bool read_debug_part() {
  ReaderState& r = reader();
  dbinfo::set_load_error_code(0);
  r.error_detail.clear();
  if (!r.open) return false;
  seek(r.parts[kDebugPart]);
  std::uint64_t next_block = r.parts[kDebugPart];
  try {
    for (;;) {
      BlockHeader header;
      if (!read_block_header(header)) return true;
      // Sums the block lengths from the start of the part. With the part at 1000 and lengths of
      // 200 and 300, the block after the second starts at 1500. Only assembler blocks with a
      // length use the sum to move the position.
      next_block += header.length;
      switch (header.type) {
        case 1:
        case 2:
          read_types();
          break;
        case 3:
          // A fresh object for each block, so no level, attribute or scope carries over from the
          // previous one.
          ModuleBlock{}.read();
          break;
        case 5:
          LineBlock{}.read(header);
          break;
        case 10:
          pass_over_assembler_block(header, next_block);
          break;
        default:
          fail(kIeee695BadDebugBlock, "no block of type " + std::to_string(header.type) + " is known");
          throw Refusal{kIeee695BadDebugBlock, "BB", header.offset};
      }
    }
  } catch (const Refusal& refusal) {
    fail_record(refusal.code, refusal.record, refusal.offset);
    return false;
  }
}

}  // namespace

// The external part is read even when the debug part was refused.
void read_debug_and_external_parts() {
  const bool debug_ok = read_debug_part();
  // Saved before the external part is read, because that part reports through the same error code
  // and detail.
  const std::uint8_t debug_error = dbinfo::get_load_error_code();
  const std::string detail = reader().error_detail;
  const bool externals_ok = read_external_part();
  // The debug part's error is the one to report; the external part's only
  // when the debug part was read.
  if (debug_error != 0 || !debug_ok) {
    // The debug part can fail without a code, as it does when the file is not open; a general code
    // is set then so that the failure is not lost.
    dbinfo::set_load_error_code(debug_error != 0 ? debug_error : std::uint8_t{kIeee695BadDebugBlock});
    reader().error_detail = detail;
  } else if (!externals_ok && dbinfo::get_load_error_code() == 0) {
    dbinfo::set_load_error_code(kIeee695BadExternalPart);
  }
}

}  // namespace kv::load::ieee695

namespace kv::load {

void DEBUG_DLL_DEBUG_695() {
  detail::run_module_routine(&ieee695::read_debug_and_external_parts, kIeee695NoSpaceForDebugInfo);
}

}  // namespace kv::load

// Type descriptors and the structure and union blocks of ImageCraft debug
// files.
#include <algorithm>
#include <string>

#include "imagecraft_reader.h"
#include "kv/dbinfo/per_core.h"
#include "kv/load/imagecraft_module.h"

namespace kv::load::imagecraft {
namespace {

// Turns type descriptors into type indexes and stores structure and union blocks as types. A
// descriptor is resolved from the outside in: base letters map to fixed indexes, while pointers
// and arrays take a new index, resolve what they refer to, and are then stored. A structure name
// can receive its index from a mere reference, and its block later stores the description under
// that same index. Inner types that are missing or unknown do not stop the read; the outer type is
// stored in a form that needs no inner type.
constexpr std::uint32_t kUntyped = 0;
constexpr std::uint32_t kUnknownPointee = 32;
constexpr std::uint32_t kUndescribed = dbinfo::type_code::undescribed;

// A missing descriptor and an unknown one count alike: neither is an index that a pointer or array
// may refer to.
bool has_no_type(std::uint32_t index) { return index == kUntyped || index == kUndescribed; }

// Only the first letter is looked at, and letter case matters: "I" gives 4 and "i" gives 5. An "S"
// arrives here only when no "[" follows it, since that form is a structure reference.
std::uint32_t base_type(char c) {
  switch (c) {
    case 'C':
      return 2;
    case 'c':
      return 3;
    case 'S':
    case 'I':
      return 4;
    case 's':
    case 'i':
      return 5;
    case 'L':
      return 6;
    case 'l':
      return 7;
    case 'D':
      return 10;
    case 'f':
      return dbinfo::type_code::procedure;
    default:
      return kUndescribed;
  }
}

void store_type(std::uint32_t index, std::uint32_t code, const dbinfo::debug_more_record& values,
                const std::string& name) {
  dbinfo::PUT_DEBUG_TYPE_EXTENDED(name, index, code, values);
}

// Stores the name and index without a layout, so references already made to the index still have
// an entry.
void store_untyped(std::uint32_t index, const std::string& name) {
  store_type(index, kUndescribed, dbinfo::debug_more_record{}, name);
}

// The pointer leads into the vector and is good only until a name is added to that scope.
ScopedStruct* find_struct(StructScope& scope, std::string_view name) {
  const auto found =
      std::find_if(scope.begin(), scope.end(), [&](const ScopedStruct& s) { return s.name == name; });
  return found == scope.end() ? nullptr : &*found;
}

// A name has one index per scope. The first use creates it, whether that is a reference or the
// block itself, and later uses get the same one.
std::uint32_t enter_struct(StructScope& scope, std::string_view name, Reader& reader) {
  if (const ScopedStruct* known = find_struct(scope, name)) return known->type_index;
  const std::uint32_t index = reader.take_type_index();
  scope.push_back(ScopedStruct{std::string(name), index});
  return index;
}

// Resolves one descriptor, calling itself for the inner types. The line is kept so that a fault
// can give its number.
class Resolver {
 public:
  Resolver(Reader& reader, const Line& line) : reader_(reader), line_(line) {}

  std::uint32_t resolve(std::string_view descriptor) {
    if (descriptor.empty()) return kUntyped;
    // Bounds the recursion, which the input's length would otherwise decide. "ppI" reaches depth
    // 3: two pointers and the base type. The count is not put back on a throw, as the resolver is
    // then given up.
    if (++depth_ > kImageCraftMaxDescriptorDepth)
      throw LineFault{line_.number, "its type descriptor nests more than " +
                                        std::to_string(kImageCraftMaxDescriptorDepth) + " types"};
    std::uint32_t index = kUndescribed;
    // Has to come before the base letters, where a bare "S" has a meaning of its own.
    if (descriptor.size() >= 2 && descriptor[0] == 'S' && descriptor[1] == '[')
      index = structure_reference(descriptor);
    else if (descriptor[0] == 'p')
      index = pointer(descriptor.substr(1));
    else if (descriptor[0] == 'A')
      index = array(descriptor.size() > 2 ? descriptor.substr(2) : std::string_view{});
    else
      index = base_type(descriptor[0]);
    --depth_;
    return index;
  }

 private:
  // The name between "S[" and the last character, whatever that is.
  std::uint32_t structure_reference(std::string_view descriptor) {
    // Drops the two leading characters and the last one: "S[node]" has 7 characters, so 4 are
    // taken from place 2. The size test keeps a bare "S[" from giving a negative length.
    const std::string_view name = descriptor.substr(2, descriptor.size() > 2 ? descriptor.size() - 3 : 0);
    // The function's own structures come first, so one of them hides a file-level structure of the
    // same name.
    if (reader_.in_function)
      if (const ScopedStruct* known = find_struct(reader_.function_structs, name)) return known->type_index;
    SourceFile& file = current_file(reader_, line_);
    if (const ScopedStruct* known = find_struct(file.structs, name)) return known->type_index;
    // An unknown name gets an index in the innermost scope; nothing is stored in the database
    // until its block is read.
    return enter_struct(reader_.in_function ? reader_.function_structs : file.structs, name, reader_);
  }

  std::uint32_t pointer(std::string_view pointee_descriptor) {
    // The pointer takes its number before its pointee. If 1001 is free, "ppI" becomes 1001
    // pointing to 1002, which points to base type 4, and 1002 is stored first.
    const std::uint32_t index = reader_.take_type_index();
    const std::uint32_t pointee = resolve(pointee_descriptor);
    dbinfo::debug_more_record values;
    // Without a usable pointee the type gets the code for an unknown one and the large pointer
    // size; otherwise it refers to the pointee and has the small pointer size.
    if (has_no_type(pointee)) {
      values.byte_size = dbinfo::get_large_pointer_size();
      store_type(index, kUnknownPointee, values, std::to_string(index));
    } else {
      values.referenced_type = pointee;
      values.byte_size = dbinfo::get_small_pointer_size();
      store_type(index, dbinfo::type_code::small_pointer, values, std::to_string(index));
    }
    return index;
  }

  // After "A[": the sizes up to "]", then the element's descriptor.
  std::uint32_t array(std::string_view rest) {
    const std::uint32_t index = reader_.take_type_index();
    std::string_view bracket = rest;
    std::string_view element;
    if (const std::size_t close = rest.find(']'); close != std::string_view::npos) {
      bracket = rest.substr(0, close);
      element = rest.substr(close + 1);
    } else if (!bracket.empty()) {
      // With no "]" the last character is dropped and the element stays empty, so the array is
      // stored as untyped further down.
      bracket.remove_suffix(1);
    }
    std::vector<std::uint32_t> fields;
    // Reads the numbers between colons. An empty place is skipped, so "20::10" reads like "20:10".
    for (std::size_t at = 0; at < bracket.size();) {
      const std::size_t end = std::min(bracket.find(':', at), bracket.size());
      if (end > at)
        fields.push_back(
            static_cast<std::uint32_t>(dec_number(bracket.substr(at, end - at), line_, "array size")));
      at = end + 1;
    }
    dbinfo::debug_more_record values;
    std::uint32_t product = 1;
    // The first number is the size of the whole array, the rest are its dimensions. "A[20:5:2]S"
    // has 20 bytes and dimensions 5 and 2, so the product is 10, an element has 2 bytes and the
    // element type is 4.
    for (std::size_t i = 1; i < fields.size(); ++i) {
      product *= fields[i];
      values.member_types.push_back(fields[i]);
      values.names.emplace_back();
      values.dimension_is_variable.push_back(false);
    }
    // Guards the division below. The product is kept in 32 bits, so it is 0 for a zero dimension
    // and also for 65536 by 65536.
    if (product == 0) throw LineFault{line_.number, "its array's dimensions multiply to 0"};
    const std::uint32_t element_type = resolve(element);
    // An array with no dimension is stored as untyped too. Past this point there are at least two
    // numbers, so the first one can be read.
    if (has_no_type(element_type) || values.member_types.empty()) {
      store_untyped(index, std::to_string(index));
      return index;
    }
    values.total_size = fields[0];
    values.byte_size = fields[0] / product;
    values.element_type = element_type;
    store_type(index, dbinfo::type_code::array, values, std::to_string(index));
    return index;
  }

  Reader& reader_;
  const Line& line_;
  std::size_t depth_ = 0;
};

}  // namespace

std::uint32_t resolve_imagecraft_type(std::string_view descriptor, Reader& reader, const Line& line) {
  return Resolver(reader, line).resolve(descriptor);
}

// Reads the block without moving the caller on. The caller picks the scope: the current file's for
// blocks outside functions, the function's for those inside.
void read_imagecraft_aggregate(std::size_t position, StructScope& scope, Reader& reader) {
  const Line& head = reader.lines[position];
  const bool is_struct = head.keyword() == "STRUCT";
  const std::string_view end_keyword = is_struct ? "STRUCTEND" : "UNIONEND";
  const auto begin = reader.lines.begin() + static_cast<std::ptrdiff_t>(position) + 1;
  const auto end =
      std::find_if(begin, reader.lines.end(), [&](const Line& l) { return l.keyword() == end_keyword; });
  // A block without its end keyword is left out entirely, before any operand is checked.
  if (end == reader.lines.end()) return;
  const std::int32_t size = dec_operand(head, 1);
  const std::string name(head.word(2));
  dbinfo::debug_more_record values;
  for (auto line = begin; line != end; ++line) {
    if (line->keyword() != "FIELD") continue;
    // Only structure members have an offset. For a union, operand 1 is neither stored nor checked.
    if (is_struct) values.member_locations.push_back({static_cast<std::uint32_t>(dec_operand(*line, 1))});
    values.names.emplace_back(line->word(2));
    values.member_types.push_back(resolve_imagecraft_type(line->word(3), reader, *line));
  }
  // Done after the members, which may already have named this structure. In a file-level "node"
  // with a member "pS[node]", the pointer takes 1001 and the reference gives node 1002; this call
  // finds 1002 again.
  const std::uint32_t index = enter_struct(scope, name, reader);
  // An empty or zero-sized block still gets an entry, since a pointer may already refer to its
  // index.
  if (values.names.empty() || size == 0) {
    store_untyped(index, name);
    return;
  }
  values.byte_size = static_cast<std::uint32_t>(size);
  store_type(index, is_struct ? dbinfo::type_code::structure : dbinfo::type_code::union_of_members, values,
             name);
}

}  // namespace kv::load::imagecraft

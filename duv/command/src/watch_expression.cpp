/*
 * Evaluates a watch expression made of names, member selections, `*`, `&` and parentheses by
 * operator precedence, with one stack of operators and one of operands. The parser pushes names
 * unevaluated and applies an operator once precedence, a closing parenthesis or the end of the
 * text demands it. A name is looked up only when its value is needed, so a member name is searched
 * in its aggregate and not among the symbols. Each applied operator also rebuilds the operand's
 * text, and the one operand left at the end supplies both the name and the value of the result.
 */
#include "kv/command/watch_expression.h"

#include <exception>
#include <vector>

#include "kv/dbinfo/debug_target_access.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/type_lookup.h"
#include "kv/elf/dwarf_location.h"

namespace kv::command {
namespace {

namespace tc = dbinfo::type_code;

// The name is first the text to look up, and after an operator has been applied the text of the
// whole subexpression.
struct Operand {
  std::string name;
  std::optional<SymbolValue> value;  // empty while the operand is a bare name
};

struct Parser {
  std::vector<std::string> operators;
  std::vector<Operand> operands;
  std::uint8_t scope_style = 0;
};

// Priority of an operator already on the stack. An arriving `.` or `->` first applies those of 14
// or more, so `a.b.c` selects from the left, while `*` and `&` at 13 wait: `*p.x` means `*(p.x)`.
// The -1 keeps a parenthesis in place.
int stacked(const std::string& op) { return op == "(" ? -1 : (op == "*" || op == "&") ? 13 : 14; }
constexpr int kArrivingMember = 14;

bool is_pointer(std::uint32_t code) { return code == tc::small_pointer || code == tc::large_pointer; }
bool is_aggregate(std::uint32_t code) { return code == tc::structure || code == tc::union_of_members; }

// Looks the name up at the current PC on first use and keeps the result, so later operators work
// on the stored value.
bool evaluated(Parser& p, Operand& operand) {
  if (operand.value) return true;
  operand.value = evaluate_symbol_value(operand.name, dbinfo::read_debug_pc(), p.scope_style);
  return operand.value && operand.value->symbol != nullptr;
}

// The pointed-to record of a pointer operand and the pointer's value.
bool follow(SymbolValue& v) {
  if (v.type_record == nullptr || !is_pointer(v.type_code) || !v.type_record->more) return false;
  dbinfo::debug_type_record* target = dbinfo::find_type_record(v.type_record->more->referenced_type);
  if (target == nullptr) return false;
  // Must come before the type is replaced below, because the pointer's own type code selects how
  // it is read.
  v.location = read_pointer_at(v, v.type_code == tc::large_pointer);
  // The location is now the pointer's value and no longer names a register, so the register kind
  // must not stay.
  if (v.in_register()) v.location_kind = 8;
  v.type_record = target;
  v.type_code = target->type_code;
  return true;
}

// Takes the member name from the top of the stack and overwrites the aggregate below it with the
// selected member. The work is done on a copy of the value, which is stored only once all steps
// have succeeded.
bool select_member(Parser& p, bool through_pointer) {
  if (p.operands.size() < 2) return false;
  Operand member = p.operands.back();
  p.operands.pop_back();
  Operand& aggregate = p.operands.back();
  if (!evaluated(p, aggregate)) return false;
  SymbolValue v = *aggregate.value;
  if (through_pointer && !follow(v)) return false;
  if (v.type_record == nullptr || !is_aggregate(v.type_code) || !v.type_record->more) return false;
  const dbinfo::debug_more_record& more = *v.type_record->more;
  // An index arrives as part of the name: for `x[2]` the member searched is `x`, and `[2]` is
  // applied after its type is known.
  const std::string wanted = member.name.substr(0, member.name.find('['));
  std::size_t k = 0;
  while (k < more.names.size() && more.names[k] != wanted) ++k;
  if (k >= more.names.size() || k >= more.member_types.size()) return false;
  // Union members all start where the union does, so only a structure needs the member's start
  // worked out.
  if (v.type_code == tc::structure) {
    const auto start = member_start(more, k, v.location, *v.symbol, v.symbol->major_attribute);
    if (!start) return false;
    v.location = *start;
  }
  dbinfo::debug_type_record* type = dbinfo::find_type_record(more.member_types[k]);
  if (type == nullptr) return false;
  v.type_record = type;
  v.type_code = type->type_code;
  take_member_bits(v, more, k);
  const std::size_t bracket = member.name.find('[');
  if (bracket != std::string::npos)
    if (const auto indexed =
            apply_index_to_value(v, member.name.substr(bracket), dbinfo::read_debug_pc(), p.scope_style))
      v = *indexed;
  // Keeps the text true to the grouping: `*p` followed by `.x` becomes `(*p).x`, as `*p.x` would
  // select the member first.
  const std::string base = aggregate.name.starts_with('*') ? "(" + aggregate.name + ")" : aggregate.name;
  aggregate.name = base + (through_pointer ? "->" : ".") + member.name;
  aggregate.value = v;
  return true;
}

// Pops one operator and applies it to the top of the operand stack. A `(` fails here, which is how
// an unclosed parenthesis is rejected at the end of the text.
bool apply_top(Parser& p) {
  if (p.operators.empty()) return false;
  const std::string op = p.operators.back();
  p.operators.pop_back();
  if (op == "." || op == "->") return select_member(p, op == "->");
  if ((op != "*" && op != "&") || p.operands.empty()) return false;
  Operand& operand = p.operands.back();
  if (!evaluated(p, operand)) return false;
  if (op == "*" && !follow(*operand.value)) return false;
  // Only the display form changes; type and location stay those of the operand.
  if (op == "&") operand.value->display = dbinfo::Symbol_display_object_type::SDPointer;
  operand.name = op + operand.name;
  return true;
}

bool name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '[' ||
         c == ']';
}

bool parse(Parser& p, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::string_view rest = text.substr(i);
    if (static_cast<unsigned char>(c) < 32) return false;
    if (c == ' ') {
      ++i;
    } else if (c == '&' || c == '*') {
      p.operators.emplace_back(1, c);
      ++i;
    } else if (c == '(') {
      if (rest.size() == 1 || rest[1] == ')' || rest[1] == '.' || rest.substr(1).starts_with("->"))
        return false;
      p.operators.emplace_back("(");
      ++i;
    } else if (c == ')') {
      // Applies everything back to the matching `(`; running out of operators means that there was
      // none.
      while (!p.operators.empty() && p.operators.back() != "(")
        if (!apply_top(p)) return false;
      if (p.operators.empty()) return false;
      p.operators.pop_back();
      ++i;
    } else if (c == '.' || c == '-') {
      if (c == '-' && !rest.starts_with("->")) return false;
      while (!p.operators.empty() && stacked(p.operators.back()) >= kArrivingMember)
        if (!apply_top(p)) return false;
      p.operators.emplace_back(c == '.' ? "." : "->");
      i += c == '.' ? 1 : 2;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
      // Brackets do not end a name but `+` does, so `a[i+1]` is cut to `a[i` and then fails at the
      // `+`.
      const std::size_t end = std::min(rest.find_first_of("().-*& +/"), rest.size());
      for (char n : rest.substr(0, end))
        if (!name_character(n)) return false;
      p.operands.push_back(Operand{std::string(rest.substr(0, end)), std::nullopt});
      i += end;
    } else {
      return false;
    }
  }
  while (!p.operators.empty())
    if (!apply_top(p)) return false;
  // Two names without a member operator between them, as in `a b` or `a*b`, leave two operands and
  // fail. A lone name gets its value here.
  return p.operands.size() == 1 && evaluated(p, p.operands.back());
}

}  // namespace

std::optional<WatchValue> evaluate_watch_expression(std::string_view expression, std::uint8_t scope_style) {
  if (expression.empty()) return std::nullopt;
  Parser p;
  p.scope_style = scope_style;
  try {
    if (!parse(p, expression)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // A successful parse guarantees exactly one operand with a value, which both accesses rely on.
  return WatchValue{p.operands.back().name, *p.operands.back().value};
}

}  // namespace kv::command

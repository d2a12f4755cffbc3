#include "canonical_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace kv::disasm::thumb_testing {

namespace {

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::optional<std::uint32_t> digit_of(char c, unsigned base)
{
    unsigned value = 99;
    if (c >= '0' && c <= '9') value = static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') value = static_cast<unsigned>(c - 'A' + 10);
    if (value >= base) return std::nullopt;
    return value;
}

std::string upper_without_blanks(std::string_view text)
{
    std::string result;
    for (const char c : text)
        if (c != ' ' && c != '\t') result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

std::string CanonicalText::str() const
{
    std::string text = mnemonic;
    for (std::size_t i = 0; i < operands.size(); ++i)
        text += (i ? "," : " ") + operands[i];
    return text;
}

std::string number_text(std::uint64_t magnitude, bool negative)
{
    char text[32];
    std::snprintf(text, sizeof text, "#%s0x%llX", negative ? "-" : "", static_cast<unsigned long long>(magnitude));
    return text;
}

bool number_value(std::string_view operand, std::uint32_t& value)
{
    const bool negative = operand.rfind("#-0x", 0) == 0;
    if (!negative && operand.rfind("#0x", 0) != 0) return false;
    const std::string digits(operand.substr(negative ? 4 : 3));
    if (digits.empty() || digits.find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
    const auto magnitude = static_cast<std::uint32_t>(std::stoull(digits, nullptr, 16));
    value = negative ? 0u - magnitude : magnitude;
    return true;
}

std::vector<std::string> split_operands(std::string_view operands)
{
    std::vector<std::string> parts;
    if (operands.empty()) return parts;
    int depth = 0;
    std::string current;
    for (const char c : operands) {
        if (c == '[' || c == '{') ++depth;
        if (c == ']' || c == '}') --depth;
        if (c == ',' && depth == 0) {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    parts.push_back(current);
    return parts;
}

// "#$1F", "$1F", "#-$04", "#+$04", "#31", "#-4", "#0x1f" and "15" all
// become "#0x" numbers; a number glued to letters ("P15", "R1") is a name.
std::string canonical_numbers(std::string_view operand)
{
    std::string result;
    std::size_t i = 0;
    while (i < operand.size()) {
        const char c = operand[i];
        const bool at_token_start = result.empty() || !is_word_char(result.back());
        if (!at_token_start || std::string_view("#$+-0123456789").find(c) == std::string_view::npos) {
            result += c;
            ++i;
            continue;
        }
        std::size_t j = i;
        bool hex = false;
        bool negative = false;
        if (j < operand.size() && operand[j] == '#') ++j;
        if (j < operand.size() && operand[j] == '$') hex = true, ++j;
        if (j < operand.size() && (operand[j] == '-' || operand[j] == '+')) negative = operand[j] == '-', ++j;
        if (j < operand.size() && operand[j] == '$') hex = true, ++j;
        if (j + 1 < operand.size() && operand[j] == '0' && operand[j + 1] == 'X') hex = true, j += 2;
        const unsigned base = hex ? 16 : 10;
        std::uint64_t value = 0;
        const std::size_t digits_start = j;
        while (j < operand.size() && digit_of(operand[j], base))
            value = value * base + *digit_of(operand[j++], base);
        const bool ends_cleanly = j >= operand.size() || !is_word_char(operand[j]);
        if (j == digits_start || !ends_cleanly) {
            result += c;
            ++i;
            continue;
        }
        result += number_text(value, negative);
        i = j;
    }
    return result;
}

CanonicalText canonical_text(std::string_view text)
{
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    const auto blank = text.find_first_of(" \t");
    CanonicalText canonical;
    canonical.mnemonic = upper_without_blanks(text.substr(0, blank));
    for (const std::string_view width : {".W", ".N"})
        if (canonical.mnemonic.size() > 2 && canonical.mnemonic.ends_with(width))
            canonical.mnemonic.resize(canonical.mnemonic.size() - 2);
    if (blank == std::string_view::npos) return canonical;
    for (const std::string& operand : split_operands(upper_without_blanks(text.substr(blank))))
        canonical.operands.push_back(canonical_numbers(operand));
    return canonical;
}

} // namespace kv::disasm::thumb_testing

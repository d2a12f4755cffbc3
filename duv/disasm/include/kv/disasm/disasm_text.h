#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kv::disasm {

// Every disassembler text holds at most 255 characters; appending beyond that
// cuts the text, as the listing and the status window expect.
class DisasmText {
 public:
  static constexpr std::size_t capacity = 255;

  DisasmText() = default;
  DisasmText(std::string_view text) { append(text); }
  DisasmText(const char* text) { append(text); }
  // Only the characters in use are copied: texts are built from many
  // temporaries, and copying or clearing all 255 each time would dominate.
  DisasmText(const DisasmText& other) : size_(other.size_) {
    std::memcpy(chars_.data(), other.chars_.data(), size_);
  }
  DisasmText& operator=(const DisasmText& other) {
    size_ = other.size_;
    std::memmove(chars_.data(), other.chars_.data(), size_);
    return *this;
  }

  DisasmText& append(std::string_view text) {
    const std::size_t room = capacity - size_;
    const std::size_t count = text.size() < room ? text.size() : room;
    text.copy(chars_.data() + size_, count);
    size_ += static_cast<std::uint8_t>(count);
    return *this;
  }

  DisasmText& operator+=(std::string_view text) { return append(text); }
  DisasmText& operator+=(const DisasmText& text) { return append(text.view()); }
  DisasmText& operator+=(const char* text) { return append(text); }
  DisasmText& operator+=(char c) {
    if (size_ < capacity) chars_[size_++] = c;
    return *this;
  }

  void clear() { size_ = 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::string_view view() const { return {chars_.data(), size_}; }
  [[nodiscard]] std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }

  friend bool operator==(const DisasmText& a, std::string_view b) { return a.view() == b; }

 private:
  std::array<char, capacity> chars_;  // the first size_ are the text
  std::uint8_t size_ = 0;
};

inline DisasmText operator+(DisasmText a, std::string_view b) {
  a += b;
  return a;
}

}  // namespace kv::disasm

// Length-limited text values. A ShortStr<N> holds at most N characters and
// silently cuts whatever is assigned or appended beyond that: the cut lengths
// are part of the observable behaviour of the debug stack (names 50, texts 255).
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kv {

template <std::size_t N>
class ShortStr {
  static_assert(N >= 1 && N <= 65535, "ShortStr capacity must be 1..65535");

 public:
  static constexpr std::size_t capacity = N;

  constexpr ShortStr() noexcept = default;
  ShortStr(const char* text) noexcept { assign(text ? std::string_view(text) : std::string_view()); }
  ShortStr(std::string_view text) noexcept { assign(text); }
  ShortStr(const std::string& text) noexcept { assign(std::string_view(text)); }
  template <std::size_t M>
  ShortStr(const ShortStr<M>& other) noexcept {
    assign(other.view());
  }

  ShortStr& operator=(std::string_view text) noexcept {
    assign(text);
    return *this;
  }
  ShortStr& operator=(const char* text) noexcept {
    return *this = (text ? std::string_view(text) : std::string_view());
  }
  ShortStr& operator=(const std::string& text) noexcept { return *this = std::string_view(text); }
  template <std::size_t M>
  ShortStr& operator=(const ShortStr<M>& other) noexcept {
    assign(other.view());
    return *this;
  }

  void assign(std::string_view text) noexcept {
    length_ = static_cast<std::uint16_t>(std::min(text.size(), N));
    if (length_ != 0) std::memmove(data_, text.data(), length_);
    data_[length_] = '\0';
  }
  // Appends as much of `text` as still fits.
  ShortStr& append(std::string_view text) noexcept {
    std::size_t room = N - length_;
    std::size_t n = std::min(room, text.size());
    if (n != 0) std::memmove(data_ + length_, text.data(), n);
    length_ = static_cast<std::uint16_t>(length_ + n);
    data_[length_] = '\0';
    return *this;
  }
  ShortStr& append(char c) noexcept { return append(std::string_view(&c, 1)); }
  ShortStr& operator+=(std::string_view text) noexcept { return append(text); }
  ShortStr& operator+=(char c) noexcept { return append(c); }
  template <std::size_t M>
  ShortStr& operator+=(const ShortStr<M>& other) noexcept {
    return append(other.view());
  }

  // Cuts to n characters or pads with `fill` up to n (never beyond N).
  void resize(std::size_t n, char fill = ' ') noexcept {
    n = std::min(n, N);
    if (n > length_) std::memset(data_ + length_, fill, n - length_);
    length_ = static_cast<std::uint16_t>(n);
    data_[length_] = '\0';
  }
  void clear() noexcept {
    length_ = 0;
    data_[0] = '\0';
  }

  std::size_t size() const noexcept { return length_; }
  std::size_t length() const noexcept { return length_; }
  bool empty() const noexcept { return length_ == 0; }
  bool full() const noexcept { return length_ == N; }
  const char* data() const noexcept { return data_; }
  const char* c_str() const noexcept { return data_; }
  std::string_view view() const noexcept { return {data_, length_}; }
  std::string str() const { return std::string(data_, length_); }
  operator std::string_view() const noexcept { return view(); }

  char operator[](std::size_t i) const noexcept { return data_[i]; }
  char& operator[](std::size_t i) noexcept { return data_[i]; }
  const char* begin() const noexcept { return data_; }
  const char* end() const noexcept { return data_ + length_; }

 private:
  std::uint16_t length_ = 0;
  char data_[N + 1] = {};
};

using ShortStr255 = ShortStr<255>;
using ShortStr50 = ShortStr<50>;

template <std::size_t N>
bool operator==(const ShortStr<N>& a, std::string_view b) noexcept {
  return a.view() == b;
}
template <std::size_t N, std::size_t M>
bool operator==(const ShortStr<N>& a, const ShortStr<M>& b) noexcept {
  return a.view() == b.view();
}
template <std::size_t N>
std::strong_ordering operator<=>(const ShortStr<N>& a, std::string_view b) noexcept {
  return a.view() <=> b;
}
template <std::size_t N, std::size_t M>
std::strong_ordering operator<=>(const ShortStr<N>& a, const ShortStr<M>& b) noexcept {
  return a.view() <=> b.view();
}

// Concatenation gives a long string; assigning it to a ShortStr cuts it.
template <std::size_t N>
std::string operator+(const ShortStr<N>& a, std::string_view b) {
  std::string s(a.view());
  s.append(b);
  return s;
}
template <std::size_t N>
std::string operator+(std::string_view a, const ShortStr<N>& b) {
  std::string s(a);
  s.append(b.view());
  return s;
}
template <std::size_t N, std::size_t M>
std::string operator+(const ShortStr<N>& a, const ShortStr<M>& b) {
  std::string s(a.view());
  s.append(b.view());
  return s;
}

// The byte layout of a short string inside records shared with hosts and
// other libraries: one length byte, then N bytes of text, no terminator.
template <std::size_t N>
struct __attribute__((packed)) PackedShortStr {
  static_assert(N >= 1 && N <= 255, "a packed short string holds at most 255 characters");
  std::uint8_t length;
  char text[N];

  void assign(std::string_view s) noexcept {
    length = static_cast<std::uint8_t>(std::min(s.size(), N));
    std::memcpy(text, s.data(), length);
  }
  // A length byte above N (a corrupt record) reads as N characters.
  std::string_view view() const noexcept { return {text, std::min<std::size_t>(length, N)}; }
  ShortStr<N> value() const noexcept { return ShortStr<N>(view()); }
};

}  // namespace kv

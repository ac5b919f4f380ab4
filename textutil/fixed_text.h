// SPDX-License-Identifier: GPL-2.0-or-later
// Fixed-capacity texts: the length-counted byte strings of the records. Cutting at the
// capacity happens here, in one place, so no caller can grow a text past its field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <int N>
struct FixedText {
  static_assert(N > 0 && N <= 255);
  static constexpr int kCapacity = N;
  uint8_t len = 0;
  uint8_t bytes[N] = {};

  FixedText() = default;
  // Implicit on purpose: assigning a longer text cuts it like the record's field.
  FixedText(std::string_view s) { assign(s); }               // NOLINT
  FixedText(const std::string& s) { assign(s); }             // NOLINT
  FixedText(const char* s) { assign(std::string_view(s)); }  // NOLINT

  // Keeps the first N bytes of `s`.
  void assign(std::string_view s) {
    len = uint8_t(s.size() < size_t(N) ? s.size() : size_t(N));
    std::memcpy(bytes, s.data(), len);
  }
  // Appends, cutting at N.
  void append(std::string_view s) {
    size_t room = size_t(N) - len;
    size_t n = s.size() < room ? s.size() : room;
    std::memcpy(bytes + len, s.data(), n);
    len = uint8_t(len + n);
  }
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(bytes), len);
  }
  std::string str() const { return std::string(view()); }
  bool empty() const { return len == 0; }
  int size() const { return len; }
  void clear() { len = 0; }
  bool operator==(std::string_view s) const { return view() == s; }
};

using Text255 = FixedText<255>;

// Reads a length-prefixed text field of capacity N at `off`: a length byte above N is
// read as N, and a NUL ends the text (only a damaged record holds one, and wherever
// the text goes, a message field, a message text or a path, it would end there).
template <int N>
FixedText<N> getText(const uint8_t* rec, int off) {
  FixedText<N> t;
  int len = rec[off] > N ? N : rec[off];
  std::string_view text(reinterpret_cast<const char*>(rec + off + 1), size_t(len));
  t.assign(text.substr(0, text.find('\0')));
  return t;
}

// Writes a text field of capacity N at `off`: the length byte, the text, zeros after.
template <int N>
void putText(uint8_t* rec, int off, const FixedText<N>& t) {
  rec[off] = t.len;
  std::memcpy(rec + off + 1, t.bytes, t.len);
  std::memset(rec + off + 1 + t.len, 0, size_t(N - t.len));
}

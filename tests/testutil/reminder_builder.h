// SPDX-License-Identifier: GPL-2.0-or-later
// REMIND.SYS records for tests, built byte by byte at the record's offsets on their
// own, independent of the production record code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ReminderBytes {
  std::string bytes = std::string(84, '\0');

  ReminderBytes& u8(int off, uint8_t v) {
    bytes[size_t(off)] = char(v);
    return *this;
  }
  ReminderBytes& u16(int off, uint16_t v) {
    bytes[size_t(off)] = char(v & 0xFF);
    bytes[size_t(off) + 1] = char(v >> 8);
    return *this;
  }
  // A length byte and the text; the length byte is the text's length.
  ReminderBytes& text(int off, std::string_view s) {
    bytes[size_t(off)] = char(s.size());
    bytes.replace(size_t(off) + 1, s.size(), s);
    return *this;
  }
  ReminderBytes& date(int16_t day, int16_t month, int16_t year) {
    return u16(0, uint16_t(day)).u16(2, uint16_t(month)).u16(4, uint16_t(year));
  }
  ReminderBytes& repeat(uint8_t bits) { return u8(6, bits); }
  ReminderBytes& to(std::string_view s) { return text(7, s); }
  ReminderBytes& subject(std::string_view s) { return text(33, s); }
  ReminderBytes& address(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
    return u16(59, zone).u16(61, net).u16(63, node).u16(65, point);
  }
  ReminderBytes& templ(std::string_view s) { return text(67, s); }
  ReminderBytes& fileRequest(uint8_t v = 1) { return u8(80, v); }
  ReminderBytes& crash(uint8_t v = 1) { return u8(81, v); }
  ReminderBytes& immediate(uint8_t v = 1) { return u8(82, v); }
  ReminderBytes& active(uint8_t v = 1) { return u8(83, v); }
};

// The reminder most tests start from: Hans Meier's birthday, 15 June 60, every year, to
// 2:2448/401 with the template BIRTHDAY.TXT, active.
inline ReminderBytes birthdayReminder() {
  return ReminderBytes()
      .date(15, 6, 60)
      .repeat(1)
      .to("Hans Meier")
      .subject("Happy Birthday")
      .address(2, 2448, 401)
      .templ("BIRTHDAY.TXT")
      .active();
}

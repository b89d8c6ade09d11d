#pragma once
// 8-bit text in the tables is Windows-1251; everything at the API is UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace memdata {

// Decodes Windows-1251 bytes to UTF-8. Every byte has a meaning (0x98, which the code page
// leaves unassigned, is the C1 control U+0098 as in ICU's table), so this never fails.
std::string Cp1251ToUtf8(std::string_view cp1251);

// Encodes UTF-8 to Windows-1251. Text that spells a letter as a base letter and combining
// marks is composed first (Unicode NFC), so "і" + U+0308 becomes "ї". A character the code
// page cannot hold, and a byte that is not valid UTF-8, becomes '?'.
std::string Utf8ToCp1251(std::string_view utf8);

// The UTF-16 code unit of one Windows-1251 byte.
char16_t Cp1251ToUtf16Unit(std::uint8_t byte);

// Appends the UTF-16 form of Windows-1251 bytes.
void AppendCp1251AsUtf16(std::string_view cp1251, std::u16string& out);

std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);

} // namespace memdata

/*
 * Appends bytes to one growing vector through chained calls, so a test can spell out a table
 * stream piece by piece: header and field count, then descriptors, then each record's values in
 * descriptor order. Data returns everything written so far.
 */
#pragma once
// Builds table streams byte by byte, so tests state exactly what lies on the wire.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testing_streams {

class StreamBuilder {
public:
  StreamBuilder& Raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  StreamBuilder& Bytes(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  StreamBuilder& Zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  // Copies v's object representation, so the byte order is the host's; the tests' expected byte
  // lists put the low byte first.
  template <class T>
  StreamBuilder& Le(T v) {
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    bytes_.insert(bytes_.end(), b, b + sizeof(T));
    return *this;
  }
  StreamBuilder& Header(double version = 1.91) { return Bytes("Ver").Le(version); }
  StreamBuilder& Count(std::int32_t n) { return Le(n); }
  // A descriptor: declared size, type code, name (8-bit) with its terminating zero.
  StreamBuilder& Field(const std::string& name, std::int16_t code, std::int32_t declared) {
    // The name length counts the terminator: "ID" declared 10 with code 1 gives 10,0,0,0, 1,0,
    // 3,0, 'I','D',0, eleven bytes.
    Le(declared).Le(code).Le(static_cast<std::int16_t>(name.size() + 1));
    Bytes(name);
    return Raw({0});
  }
  StreamBuilder& Fixed(std::initializer_list<std::uint8_t> value) { return Raw({1}).Raw(value); }
  template <class T>
  StreamBuilder& FixedValue(T v) {
    return Raw({1}).Le(v);
  }
  StreamBuilder& Null(std::size_t size) { return Raw({0}).Zeros(size); }
  // A present string is presence byte 1, a 32-bit length and the characters with no terminator; a
  // null string is NullStr's lone 0, and a blob has no presence byte.
  StreamBuilder& Str(const std::string& s) { return Raw({1}).Le(static_cast<std::int32_t>(s.size())).Bytes(s); }
  StreamBuilder& NullStr() { return Raw({0}); }
  StreamBuilder& Blob(const std::string& s) { return Le(static_cast<std::int32_t>(s.size())).Bytes(s); }

  const std::vector<std::uint8_t>& Data() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }

private:
  std::vector<std::uint8_t> bytes_;
};

} // namespace testing_streams

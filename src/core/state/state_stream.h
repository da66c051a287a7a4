#pragma once
// The byte order and bounds of a machine state file: little-endian numbers,
// strings and byte blocks with their lengths in front. The reader never reads
// past its end; a value it cannot take throws TStateFormatError, which the
// file's reader turns into a refusal before anything is applied.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class TStateFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStateWriter {
 public:
  void U8(uint8_t v) { Bytes.push_back(v); }
  void Bool(bool v) { U8(v ? 1 : 0); }
  void U16(uint16_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void U64(uint64_t v) { Put(v, 8); }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void I64(int64_t v) { U64(uint64_t(v)); }
  void Block(std::span<const uint8_t> data) {
    U64(data.size());
    Bytes.insert(Bytes.end(), data.begin(), data.end());
  }
  void String(const std::string& text) {
    Block({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }

  std::vector<uint8_t> Bytes;

 private:
  void Put(uint64_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i) Bytes.push_back(uint8_t(v >> (8 * i)));
  }
};

class TStateReader {
 public:
  explicit TStateReader(std::span<const uint8_t> data) : Data(data) {}

  uint8_t U8() { return uint8_t(Get(1)); }
  // Only 0 and 1: anything else is no state this program wrote.
  bool Bool() {
    const uint8_t v = U8();
    if (v > 1) throw TStateFormatError("a yes/no value is " + std::to_string(v));
    return v == 1;
  }
  uint16_t U16() { return uint16_t(Get(2)); }
  uint32_t U32() { return uint32_t(Get(4)); }
  uint64_t U64() { return Get(8); }
  int32_t I32() { return int32_t(U32()); }
  int64_t I64() { return int64_t(U64()); }
  // A block no longer than `maxBytes` (and than what is left).
  std::vector<uint8_t> Block(uint64_t maxBytes) {
    const std::span<const uint8_t> bytes = Take(maxBytes);
    return {bytes.begin(), bytes.end()};
  }
  std::string String(uint64_t maxBytes) {
    const std::span<const uint8_t> bytes = Take(maxBytes);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  size_t Left() const { return Data.size() - Position; }
  // Everything read: a section with bytes to spare is not one of ours.
  void ExpectEnd(const char* what) const {
    if (Left() != 0) throw TStateFormatError(std::string(what) + " is longer than expected");
  }

 private:
  uint64_t Get(unsigned n) {
    if (Left() < n) throw TStateFormatError("ends early");
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= uint64_t(Data[Position + i]) << (8 * i);
    Position += n;
    return v;
  }
  std::span<const uint8_t> Take(uint64_t maxBytes) {
    const uint64_t length = U64();
    if (length > maxBytes || length > Left())
      throw TStateFormatError("a block of " + std::to_string(length) + " bytes does not fit");
    const std::span<const uint8_t> bytes = Data.subspan(Position, size_t(length));
    Position += size_t(length);
    return bytes;
  }

  std::span<const uint8_t> Data;
  size_t Position = 0;
};

// 64-bit FNV-1a: the file's checksum and the disk images' digests. Not a
// guard against forgery, only against damage and changed files.
class TStateDigest {
 public:
  void Add(std::span<const uint8_t> bytes) {
    uint64_t h = Hash;
    for (const uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
    Hash = h;
  }
  uint64_t Value() const { return Hash; }

 private:
  uint64_t Hash = 0xCBF29CE484222325ull;
};

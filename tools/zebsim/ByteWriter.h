#pragma once
// ByteWriter: appends big-endian fields to a byte vector. Used by every encoder of the
// simulator; the simulator's own wire code, independent of the protocol library.

#include <cstdint>
#include <string_view>
#include <vector>

namespace zebsim {

class ByteWriter {
 public:
  void u8(uint8_t v) { bytes_.push_back(v); }
  void u16(uint16_t v) {
    u8(uint8_t(v >> 8));
    u8(uint8_t(v));
  }
  void u32(uint32_t v) {
    u16(uint16_t(v >> 16));
    u16(uint16_t(v));
  }
  void raw(const void* p, size_t n) {
    auto b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void raw(std::string_view s) { raw(s.data(), s.size()); }
  void zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // Overwrites a 16-bit field written earlier (lengths known only at the end).
  void patch16(size_t at, uint16_t v) {
    bytes_[at] = uint8_t(v >> 8);
    bytes_[at + 1] = uint8_t(v);
  }
  size_t size() const { return bytes_.size(); }
  std::vector<uint8_t>& bytes() { return bytes_; }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace zebsim

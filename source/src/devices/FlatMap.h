#pragma once
// FlatMap: a hash map in one array (open addressing, linear probing), for the device list's
// per-address and per-MAC counters, which are rebuilt with every scan and looked up thousands
// of times per plan. No per-entry allocation and no pointer chasing, unlike the node-based
// standard map. Entries are never erased one by one: `compact` drops the ones the caller no
// longer needs. References returned stay valid until the next insertion, `compact` or `clear`.
// Not thread-safe.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace lanvo {

template <class Key, class Value, class Hash, class Equal = std::equal_to<Key>>
class FlatMap {
 public:
  FlatMap() { rehash(16); }

  std::size_t size() const { return size_; }

  Value* find(const Key& key) {
    std::size_t i = locate(key);
    return used_[i] ? &cells_[i].second : nullptr;
  }
  const Value* find(const Key& key) const { return const_cast<FlatMap*>(this)->find(key); }

  // The value under `key`, inserting a value-initialised one when there is none. The bool tells
  // whether it was inserted.
  std::pair<Value*, bool> tryEmplace(const Key& key) {
    std::size_t i = locate(key);
    if (used_[i]) return {&cells_[i].second, false};
    if (4 * (size_ + 1) > 3 * cells_.size()) {  // at most three quarters full
      rehash(cells_.size() * 2);
      i = locate(key);
    }
    cells_[i].first = key;
    cells_[i].second = Value{};
    used_[i] = 1;
    ++size_;
    return {&cells_[i].second, true};
  }
  Value& operator[](const Key& key) { return *tryEmplace(key).first; }

  // Room for `n` entries without growing.
  void reserve(std::size_t n) {
    if (4 * n > 3 * cells_.size()) rehash(capacityFor(n));
  }

  // Empties the map, keeping its room.
  void clear() {
    for (std::size_t i = 0; i < cells_.size(); ++i)
      if (used_[i]) cells_[i] = std::pair<Key, Value>();
    std::fill(used_.begin(), used_.end(), 0);
    size_ = 0;
  }

  // Keeps only the entries for which keep(key, value) is true.
  template <class Keep>
  void compact(Keep keep) {
    std::vector<std::pair<Key, Value>> live;
    live.reserve(size_);
    for (std::size_t i = 0; i < cells_.size(); ++i)
      if (used_[i] && keep(cells_[i].first, cells_[i].second)) live.push_back(std::move(cells_[i]));
    const std::size_t capacity = capacityFor(live.size());
    cells_.clear();
    cells_.resize(capacity);
    used_.assign(capacity, 0);
    size_ = 0;
    for (auto& kv : live) {
      std::size_t i = locate(kv.first);
      cells_[i] = std::move(kv);
      used_[i] = 1;
      ++size_;
    }
  }

 private:
  static std::size_t capacityFor(std::size_t n) {
    std::size_t c = 16;
    while (3 * c < 4 * n) c *= 2;
    return c;
  }

  // The cell holding `key`, or the free cell where it would go.
  std::size_t locate(const Key& key) const {
    const std::size_t mask = cells_.size() - 1;
    std::size_t i = mix(Hash()(key)) & mask;
    while (used_[i] && !Equal()(cells_[i].first, key)) i = (i + 1) & mask;
    return i;
  }

  // Spreads every input bit over the low bits the table uses (murmur3's finaliser).
  static std::size_t mix(std::size_t h) {
    std::uint64_t x = h;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
  }

  void rehash(std::size_t capacity) {
    std::vector<std::pair<Key, Value>> old = std::move(cells_);
    std::vector<std::uint8_t> oldUsed = std::move(used_);
    cells_.clear();
    cells_.resize(capacity);
    used_.assign(capacity, 0);
    size_ = 0;
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (!oldUsed[i]) continue;
      std::size_t j = locate(old[i].first);
      cells_[j] = std::move(old[i]);
      used_[j] = 1;
      ++size_;
    }
  }

  std::vector<std::pair<Key, Value>> cells_;
  std::vector<std::uint8_t> used_;
  std::size_t size_ = 0;
};

}  // namespace lanvo

/*
 * Runs FlatMap and std::map through the same 20000 random steps, requiring equal sizes after each
 * step and equal contents at the end. The fixed seed repeats the same draws on each run.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "source/src/devices/FlatMap.h"

namespace lanvo {
namespace {

struct WeakHash {  // many collisions, so probing and wrap-around are exercised
  std::size_t operator()(int k) const { return static_cast<std::size_t>(k % 7); }
};

TEST(FlatMapTest, BehavesLikeAMapThroughGrowthCompactionAndClear) {
  FlatMap<int, int, WeakHash> flat;
  std::map<int, int> ref;
  std::mt19937 rng(7);
  for (int step = 0; step < 20000; ++step) {
    int k = static_cast<int>(rng() % 500);
    switch (rng() % 10) {
      case 0:
        // compact is told which entries to keep and erase_if which to drop, so the two conditions
        // must stay opposites.
        flat.compact([](int, int v) { return v % 3 != 0; });
        std::erase_if(ref, [](const auto& kv) { return kv.second % 3 == 0; });
        break;
      case 1:
        if (rng() % 50 == 0) {
          flat.clear();
          ref.clear();
        }
        break;
      default: {
        // A new value must start at zero, as ref[k] does, or the counts drift apart.
        auto [v, inserted] = flat.tryEmplace(k);
        EXPECT_EQ(inserted, ref.count(k) == 0);
        *v += 1;
        ref[k] += 1;
      }
    }
    ASSERT_EQ(flat.size(), ref.size());
  }
  for (int k = 0; k < 500; ++k) {
    const int* v = flat.find(k);
    auto it = ref.find(k);
    ASSERT_EQ(v != nullptr, it != ref.end());
    if (v) {
      EXPECT_EQ(*v, it->second);
    }
  }
}

}  // namespace
}  // namespace lanvo

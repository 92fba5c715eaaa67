// Replays the committed seed corpus of the scan-answer fuzz target, so every build runs it
// (under the sanitizers too) without libFuzzer.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(ScanAnswerCorpus, EverySeedRuns) {
  int seeds = 0;
  for (const auto& e : std::filesystem::directory_iterator(DISCOVERY_CORPUS)) {
    std::ifstream f(e.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e.path().string());
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    ++seeds;
  }
  EXPECT_GE(seeds, 6);
}

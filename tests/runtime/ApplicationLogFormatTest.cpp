#include "protocol/runtime/ApplicationLogFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplicationLogFormat, IntConversionsFormattedAnythingElseKeptAsWritten) {
  using zebplus::detail::formatApplicationLine;
  struct Row {
    const char* format;
    const char* expected;
  } rows[] = {
      {"jobs %d of %d", "jobs 3 of 7"}, {"id %04x %%", "id 0003 %"}, {"only %u", "only 3"},
      {"name %s", "name %s"},    // would read a pointer it was not given
      {"%d %d %d", "%d %d %d"},  // a third argument does not exist
      {"width %*d", "width %*d"},       {"count %n", "count %n"},    {"plain", "plain"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.expected, formatApplicationLine(r.format, 3, 7)) << r.format;
  EXPECT_EQ("", formatApplicationLine(nullptr, 1, 2));
}

}  // namespace

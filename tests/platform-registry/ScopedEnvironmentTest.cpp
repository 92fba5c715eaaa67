// ScopedEnvironment: set only where the user set nothing, and gone again afterwards, so a
// program started later does not inherit it.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/ScopedEnvironment.h"

namespace {

const char* kName = "LANVO_SCOPED_ENVIRONMENT_TEST";

std::string valueOf() {
  const char* v = std::getenv(kName);
  return v == nullptr ? std::string("(unset)") : std::string(v);
}

TEST(ScopedEnvironment, SetsWhatIsUnsetForItsLifeAndKeepsWhatTheUserSet) {
  ::unsetenv(kName);
  {
    platform::ScopedEnvironment scoped(kName, "disable");
    EXPECT_EQ(valueOf(), "disable");
  }
  EXPECT_EQ(valueOf(), "(unset)") << "removed again";

  for (const char* user : {"always", ""}) {
    ::setenv(kName, user, 1);
    {
      platform::ScopedEnvironment scoped(kName, "disable");
      EXPECT_EQ(valueOf(), user) << "the user's value stays";
    }
    EXPECT_EQ(valueOf(), user) << "and is not removed";
  }
  ::unsetenv(kName);
}

}  // namespace

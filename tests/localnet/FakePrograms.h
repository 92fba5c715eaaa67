#pragma once
// Test fixture: a private PATH with scripts standing in for nmcli and netsh, and a private
// registry. The fake nmcli answers `-g GENERAL.CONNECTION device show IF` with the contents
// of <dir>/conn-IF; the fake netsh writes its arguments, one a line, to <dir>/args and exits
// with the number in <dir>/exit (0 without that file), or hangs when <dir>/hang exists, after
// starting a child of its own whose process id it writes to <dir>/child.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform-registry/TempRegistry.h"

namespace lanvo::test {

class FakePrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    write("nmcli",
          "#!/bin/sh\n"
          "[ \"$1 $2 $3 $4\" = \"-g GENERAL.CONNECTION device show\" ] || exit 1\n"
          "f=\"" +
              dir() +
              "/conn-$5\"\n"
              "[ -f \"$f\" ] && cat \"$f\"\n"
              "exit 0\n",
          true);
    write("netsh",
          "#!/bin/sh\n"
          "if [ -f \"" +
              dir() + "/hang\" ]; then sleep 60 & echo $! > \"" + dir() +
              "/child\"; exec sleep 60; fi\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
              dir() +
              "/args\"\n"
              "exit $(cat \"" +
              dir() + "/exit\" 2>/dev/null || echo 0)\n",
          true);
    ::setenv("PATH", (dir() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

  const std::string& dir() const { return bin_.path(); }
  std::string netsh() const { return dir() + "/netsh"; }

  void write(const std::string& name, const std::string& text, bool executable = false) {
    std::string path = dir() + "/" + name;
    std::ofstream(path) << text;
    if (executable) ::chmod(path.c_str(), 0755);
  }

  // The arguments the fake netsh received, or {} when it did not run.
  std::vector<std::string> netshArgs() const {
    std::ifstream in(dir() + "/args");
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

  TempRegistry registry_;
  TempDir bin_;
  std::string oldPath_;
};

}  // namespace lanvo::test

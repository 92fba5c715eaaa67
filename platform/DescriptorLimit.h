#pragma once
// The process's limit on open descriptors.
//
// A configuration run of thousands of devices talks to many of them at once (a connection per
// device while its requests are out), and the usual soft limit of 1024 would fail the rest.
// The soft limit may be raised up to the hard limit without privilege; this does so. Callable
// from any thread; idempotent.
#include <cstdint>

namespace platform {

struct DescriptorLimit {
  std::uint64_t soft = 0;
  std::uint64_t hard = 0;
};

// Raises the soft limit to the hard one and returns the limits now in force (zeros when they
// cannot be read).
DescriptorLimit raiseDescriptorLimit();

// The number of descriptors this process has open now (0 when it cannot be counted).
std::uint64_t openDescriptorCount();

}  // namespace platform

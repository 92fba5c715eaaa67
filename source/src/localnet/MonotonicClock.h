#pragma once
// The application's monotonic millisecond clock.
//
// The child-process wait and the configuration jobs measure time with it. It reads the
// platform clock, so a test that replaces that clock's source controls this one too.
// Thread-safe; one lock of its own.
#include <cstdint>

namespace lanvo {

std::uint64_t monotonicMs();

}  // namespace lanvo

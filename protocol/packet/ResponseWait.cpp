/*
 * Holds one process-wide hook pointer; the release store and acquire load let readers see a fully
 * built object.
 */
#include "protocol/packet/ResponseWait.h"

#include <atomic>

namespace zebplus::detail {
namespace {
std::atomic<ResponseWait*> hook{nullptr};
}

void ResponseWait::install(ResponseWait* h) { hook.store(h, std::memory_order_release); }

ResponseWait* ResponseWait::installed() { return hook.load(std::memory_order_acquire); }

}  // namespace zebplus::detail

#pragma once
// Building request packets and recording what their callbacks received.
#include <atomic>
#include <cstdint>
#include <string>

#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/packet/ZebPacket.h"

namespace runtime_test {

struct Outcome {
  std::atomic<int> count{0};
  int errorCode = -1;
  int action = -1;
  unsigned long command = 0;
  int sequence = -1;
  std::string source;
  long long value = -1;  // the first payload word, if any
};

inline void onOutcome(void* ctx, const zebplus::ZebHeader& h, zebplus::ZebInputStream& in) {
  auto* o = static_cast<Outcome*>(ctx);
  o->errorCode = h.errorCode;
  o->action = h.action;
  o->command = h.command;
  o->sequence = h.sequence;
  o->source = h.source ? h.source : "";
  o->value = in.available() >= 4 && h.action == 1 ? static_cast<long long>(in.readULong()) : -1;
  ++o->count;
}

// A request packet with the given header values, time-out and callback.
inline zebplus::detail::ZebPacket* makeRequest(unsigned long command, int sequence, int timeoutMs,
                                               Outcome* outcome) {
  zebplus::ZebOutputStream out;
  out.writeULong(0x11223344);
  out.getZebPacket(zebplus::ZebHeader(command, 0, sequence, 0, 0, 1));
  zebplus::detail::ZebPacket* p = out.extractPacket();
  p->remainingMs = timeoutMs;
  p->callback = outcome ? &onOutcome : nullptr;
  p->context = outcome;
  return p;
}

}  // namespace runtime_test

/*
 * Detaches a log record from its logger when it is destroyed.
 */
#include "protocol/log/ConnectionLog.h"

#include "protocol/log/Logger.h"

namespace zebplus::detail {

ConnectionLog::~ConnectionLog() {
  if (owner) owner->detach(*this);
}

}  // namespace zebplus::detail

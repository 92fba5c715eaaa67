#include "tools/zebsim/EventLog.h"

namespace zebsim {

EventLog::~EventLog() {
  if (ownsFile_) std::fclose(file_);
}

bool EventLog::open(const std::string& path, int64_t startMs) {
  startMs_ = startMs;
  if (path == "-") {
    file_ = stdout;
    return true;
  }
  file_ = std::fopen(path.c_str(), "w");
  ownsFile_ = file_ != nullptr;
  // Room for the lines of a whole batch, so that one write carries them.
  if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  return ownsFile_;
}

void EventLog::write(nlohmann::json event, int64_t nowMs) {
  if (!file_) return;
  event["t"] = nowMs - startMs_;
  // Device names are outside input: replace bytes that are not UTF-8 instead of throwing.
  std::string text = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), file_);
  if (batchDepth_ == 0) std::fflush(file_);
}

void EventLog::flush() {
  if (file_) std::fflush(file_);
}

std::string EventLog::hex(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

}  // namespace zebsim

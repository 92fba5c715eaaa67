#pragma once
// How a connection's log file is named: "<dir>/<day folder><name>.log", or
// "<dir>/<day folder><name>_<port>.log" for client connections on ports other than 80, 443
// and 1756. The name is the IPv4 address ("%d.%d.%d.%d") when the connection has one, else
// the host text with every character other than an ASCII letter or digit replaced by '_'
// (at most 63 characters), so that no host text can leave the log folder. Pure functions.
#include <string>

#include "protocol/log/ConnectionLog.h"

namespace zebplus::detail {

// The name part: "10.1.2.3", or "my_cam_local" for the host text "my-cam.local".
std::string logNamePart(const ConnectionLog& log);

// The full path; `dayFolder` is "" or "YYYY-MM-DD/".
std::string logFilePath(const std::string& directory, const std::string& dayFolder,
                        const ConnectionLog& log);

}  // namespace zebplus::detail

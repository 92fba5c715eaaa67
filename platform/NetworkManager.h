#pragma once
// Questions to NetworkManager through its command-line client, nmcli.
//
// Used by the registry emulation (connection names), the privilege check and lanvo-netsh.
// Every query runs nmcli with an argument vector and a time-out; when nmcli is not installed
// or NetworkManager does not run, the answers are empty. Thread-safe.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::nm {

// One nmcli run: `answered` is false when nmcli could not start or did not finish in time.
struct Answer {
  bool answered = false;
  int exitCode = -1;
  std::vector<std::string> lines;  // standard output, one entry per line
};

// Runs nmcli with `args` for at most `timeoutMs`. For callers that must tell "NetworkManager
// said no" from "NetworkManager did not answer" (lanvo-netsh, within its deadline).
Answer query(const std::vector<std::string>& args, std::uint64_t timeoutMs);

// Whether an nmcli executable is on PATH.
bool available();

// Whether NetworkManager itself runs (nmcli reports "running").
bool running();

// Whether NetworkManager manages device `ifname` (known to it and not "unmanaged").
bool deviceManaged(const std::string& ifname);

// The connection active on device `ifname` ("" when none or unknown).
std::string deviceConnection(const std::string& ifname);

// Names of all connection profiles NetworkManager knows (empty when unknown).
std::vector<std::string> connections();

// The answer ("yes", "no", "auth") for one permission of `nmcli general permissions`.
std::optional<std::string> permission(const std::string& name);

// Undoes nmcli's terse-mode escapes ("\:" and "\\").
std::string unescapeTerse(std::string_view text);

// Parses `nmcli -t -f PERMISSION,VALUE general permissions` output for one permission.
std::optional<std::string> findPermission(std::string_view terseOutput, std::string_view name);

}  // namespace platform::nm

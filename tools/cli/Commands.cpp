#include "tools/cli/Commands.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "protocol/connection/ZebClient.h"
#include "protocol/discovery/NetworkScanner.h"
#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/Exception.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/runtime/System.h"
#include "source/src/config/DeviceCredentials.h"
#include "source/src/config/DeviceResult.h"
#include "source/src/config/UrlParts.h"
#include "source/src/devices/DeviceCommands.h"
#include "source/src/devices/DeviceDetails.h"
#include "source/src/devices/DeviceList.h"
#include "source/src/devices/DeviceSources.h"
#include "source/src/devices/ScanProblem.h"
#include "source/src/localnet/AdapterTable.h"
#include "tools/cli/AtomicFile.h"
#include "source/src/devices/Utf8.h"
#include "source/src/site/SiteRecord.h"
#include "tools/cli/ExitCode.h"
#include "tools/cli/ScanOutput.h"
#include "tools/cli/SiteCommands.h"

namespace lanvo::cli {

namespace {

using zebplus::NetworkScanner;

// The window runs 2200 ms and ends on the next half-second tick; beyond this something is wrong.
constexpr int kScanWaitMs = 6000;
// A reply or time-out is delivered by the library itself; this only guards against a lost one.
constexpr int kDeliveryGraceMs = 3000;

// The DHCP command by MAC address: command 1 with the value 1.
constexpr unsigned short kDhcpCommand = 1;
constexpr unsigned long kDhcpValue = 1;

constexpr const char* kNoLinkText = "no network link is up to send the command on";

const unsigned char* macBytes(const CliArguments& a) { return a.mac.bytes().data(); }

// The words for a datagram by MAC address that left on no link (`error` as the library
// returns it: ENETDOWN when no link is up).
std::string notSentText(int error) {
  // ENETDOWN gets the fixed sentence that judgeReply also uses for NotSent, so both ways of
  // sending report a missing link in the same words.
  if (error == ENETDOWN) return kNoLinkText;
  return std::string("the command could not be sent on any network link (") + std::strerror(error) +
         ")";
}

// The exit code of a command by MAC address that was sent (`error` 0) or not.
int sentOrNot(int error, std::ostream& err) {
  if (error == 0) return ExitOk;
  err << "lanvo-cli: " << notSentText(error) << "\n";
  return ExitLocal;
}

// The mask keeps the low 32 bits where unsigned long has 64. Padding gives eight digits: 0x1f
// becomes "0x0000001f", ten characters that fit the buffer with the closing zero.
std::string hex32(unsigned long v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", v & 0xFFFFFFFFUL);
  return text;
}

}  // namespace

// Writes the high half of a byte first, so 0x4A becomes "4a"; no bytes give an empty string.
std::string hexText(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

ReplyVerdict judgeReply(const Reply& reply, int timeoutMs, const std::string& what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(reply.errorCode));
  switch (reply.errorCode) {
    case zebplus::NoError: return {ExitOk, {}};
    case zebplus::ResponseTimeout:
      return {ExitNoAnswer, "the device did not answer the " + what + " within " +
                                std::to_string(timeoutMs) + " ms"};
    case zebplus::InvalidAddress:
    case zebplus::ConnectionError:
      return {ExitNoAnswer,
              "the device could not be reached for the " + what + " (error " + code + ")"};
    case zebplus::ConnectionReset:
      return {ExitNoAnswer, "the connection was closed before the " + what +
                                " was answered (error " + code + ")"};
    case zebplus::NotSent: return {ExitLocal, kNoLinkText};
    case zebplus::PlainLoginRefused:
      return {ExitRefused, std::string(lanvo::kPlainLoginRefusedReason) +
                               " (--allow-plain-login "
                               "sends it anyway)"};
    case zebplus::LoginRefused:
      // Said as configure says it; give the login with --user and --password-file.
      return {ExitRefused,
              "login refused: the device did not take the user name and password for the " + what};
    default: break;
  }
  if (reply.errorCode <= 0xFF)
    return {ExitRefused, "the device refused the " + what + " (error " + code + ")"};
  return {ExitLocal, "the " + what + " failed in the protocol library (error " + code + ")"};
}

int scanOneWindow(int flags, std::ostream& err, bool progress) {
  const auto start = std::chrono::steady_clock::now();
  ReplyWait windowEnd;
  NetworkScanner::triggerScan(flags, 255, 0, &ReplyWait::onReply, &windowEnd);
  const bool ended = windowEnd.waitFor(kScanWaitMs, [&] {
    if (!progress) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    char line[64];
    std::snprintf(line, sizeof line, "\rScanning... %.1f s",
                  static_cast<double>(ms.count()) / 1000.0);
    err << line << std::flush;
  });
  if (progress) err << "\r\033[K" << std::flush;
  if (!ended) {
    err << "lanvo-cli: the scan window did not end within " << kScanWaitMs << " ms\n";
    return ExitLocal;
  }
  zebplus::types::ScanReport report;
  NetworkScanner::getScanReport(&report);
  if (report.receiveError != 0) {
    // Whatever the list holds, it is not what the network answered.
    err << "lanvo-cli: " << lanvo::scanReceiveProblem(report.receiveError) << "\n";
    return ExitLocal;
  }
  if (report.linksSent == 0) {
    // An empty list would read as a network without devices.
    err << "lanvo-cli: the scan request could not be sent: "
        << (report.linksTried == 0 ? "no network link is up" : "it failed on every network link")
        << "\n";
    return ExitLocal;
  }
  if (report.datagramsDropped > 0) {
    err << "lanvo-cli: " << report.datagramsDropped
        << " answers were dropped by this PC during the scan; the list may be incomplete\n";
  }
  if (report.onvifRefused > 0) {
    err << "lanvo-cli: " << report.onvifRefused
        << " ONVIF answers were refused (too large, malformed, or claiming another device)\n";
  }
  return ExitOk;
}

int runScan(const CliArguments& a, std::ostream& out, std::ostream& err, bool progress) {
  // A site file that cannot be read is a mistake of the command line: nothing is sent.
  SiteRead saved;
  const bool compare = !a.compareFile.empty();
  if (compare) {
    saved = readSiteFile(a.compareFile);
    if (!saved.ok()) {
      err << "lanvo-cli: " << withoutControls(saved.error) << "\n";
      return ExitUsage;
    }
  }
  int flags = zebplus::ScanFlagKeepBinary | zebplus::ScanFlagKeepXml;
  if (a.multicast) flags |= zebplus::ScanFlagMulticast;
  if (a.onvif) flags |= zebplus::ScanFlagOnvif;
  if (const int rc = scanOneWindow(flags, err, progress); rc != ExitOk) return rc;

  // The list keeps no mask, gateway or DHCP state; they are taken from each description as the
  // list reads it, for the descriptions that become rows (the same test as the list's).
  std::vector<DeviceDetails> described;
  const DeviceInfoReader scanner = scannerDeviceInfo();
  DeviceList list(systemLocalAdapter(), [&](int index, char* buffer, int length) {
    const int result = scanner(index, buffer, length);
    if (result >= 0) {
      DeviceDetails details = DeviceDetails::fromXml(
          std::string_view(buffer, strnlen(buffer, static_cast<std::size_t>(length))));
      if (DeviceEntry::fromDetails(details)) described.push_back(std::move(details));
    }
    return result;
  });
  list.rebuildFromScan();
  std::vector<DeviceRow> rows;
  rows.reserve(list.size() + 1);
  for (std::size_t i = 0; i < list.size(); ++i) {
    rows.push_back(rowFromEntry(list.entry(i), a.onvif));
    if (i < described.size()) addNetworkSettings(rows.back(), described[i]);
  }
  if (compare) {
    const SiteComparison comparison =
        compareSites(saved.site, siteDevicesOf(list, scannerDeviceInfo(), {}), a.onvif);
    rows = comparedRows(std::move(rows), comparison, a.onvif);
    err << "lanvo-cli: " << comparisonSummary(comparison) << "\n";
  }
  // This PC is no device of the site: never marked.
  if (a.workstation) {
    const DeviceEntry& pc = list.localEntry();
    DeviceRow row = rowFromEntry(pc, a.onvif);
    row.mask = adapterMask(pc.currentIp).toString();
    row.gateway = adapterGateway(pc.currentIp).toString();
    row.dhcp = adapterDhcpEnabled(pc.currentIp);
    rows.insert(rows.begin(), std::move(row));
  }

  switch (a.format) {
    case ScanFormat::Table: out << formatTable(rows, compare); break;
    case ScanFormat::Csv: out << formatCsv(rows, compare); break;
    case ScanFormat::Json: out << formatJson(rows, compare); break;
  }
  out.flush();
  return out ? ExitOk : ExitLocal;
}

int runBlink(const CliArguments& a, std::ostream& out, std::ostream& err) {
  const int rc = sentOrNot(sendBlinkLed(a.mac), err);
  if (rc == ExitOk) out << "blink command sent to " << a.mac.toString() << "\n";
  return rc;
}

int runDhcp(const CliArguments& a, std::ostream& out, std::ostream& err) {
  zebplus::ZebOutputStream payload;
  payload.writeULong(kDhcpValue);
  const int rc = sentOrNot(NetworkScanner::setCommand(macBytes(a), kDhcpCommand, payload), err);
  if (rc == ExitOk) out << "DHCP command sent to " << a.mac.toString() << "\n";
  return rc;
}

// The three values are passed on as `s_addr` holds them, in network byte order, so they need no
// conversion here.
int runSetAddress(const CliArguments& a, std::ostream& out, std::ostream& err) {
  const int error =
      NetworkScanner::setIpAddress(macBytes(a), a.address.ipv4().sin_addr.s_addr,
                                   a.mask.ipv4().sin_addr.s_addr, a.gateway.ipv4().sin_addr.s_addr);
  if (error != 0) {
    err << "lanvo-cli: " << notSentText(error) << "\n";
    return ExitLocal;
  }
  out << "set-address sent to " << a.mac.toString() << ": " << a.address.toString() << " mask "
      << a.mask.toString() << " gateway " << a.gateway.toString() << "\n";
  return ExitOk;
}

// Waits for the reply, judges it, cuts out the image and writes the file last, so a failure before
// that leaves the target file alone.
int runSnapshot(const CliArguments& a, std::ostream& out, std::ostream& err) {
  Reply reply;
  {
    ReplyWait wait;
    requestSnapshot(a.mac, a.timeoutMs, &ReplyWait::onReply, &wait);
    // The wait is longer than the library's own time-out: 5000 ms becomes 8000 ms. The library's
    // ResponseTimeout can thus arrive first and be worded by judgeReply; this branch covers the
    // case that nothing arrives.
    if (!wait.waitFor(a.timeoutMs + kDeliveryGraceMs)) {
      err << "lanvo-cli: the device did not answer the snapshot request within " << a.timeoutMs
          << " ms\n";
      return ExitNoAnswer;
    }
    reply = wait.result();
  }
  const ReplyVerdict verdict = judgeReply(reply, a.timeoutMs, "snapshot request");
  if (verdict.exitCode != ExitOk) {
    err << "lanvo-cli: " << verdict.message << "\n";
    return verdict.exitCode;
  }
  // A span owns no bytes, so `reply` has to stay in place until the image is copied below.
  const std::span<const std::uint8_t> jpeg = snapshotImage(reply.payload);
  if (jpeg.empty()) {
    err << "lanvo-cli: the device's answer holds no JPEG image (" << reply.payload.size()
        << " bytes)\n";
    return ExitRefused;
  }
  const std::vector<std::uint8_t> image(jpeg.begin(), jpeg.end());
  std::string error;
  if (!writeFileAtomically(a.file, image, error)) {
    err << "lanvo-cli: " << error << "\n";
    return ExitLocal;
  }
  out << "snapshot of " << a.mac.toString() << " written to " << a.file << " (" << image.size()
      << " bytes)\n";
  return ExitOk;
}

int runRequest(const CliArguments& a, std::ostream& out, std::ostream& err,
               const char* environmentPassword) {
  const LoginResult login = resolveLogin(a.login, environmentPassword);
  if (!login.ok()) {
    err << "lanvo-cli: " << login.error << "\n";
    return ExitUsage;
  }
  UrlParts parts = UrlParts::split(a.url);
  if (login.credentials) {
    if (!parts.user.empty()) {
      err << "lanvo-cli: request: the URL has a login already; give it once (--user and "
             "--password-file)\n";
      return ExitUsage;
    }
    applyCredentials(parts, *login.credentials, 0);
  }
  const std::string url = login.credentials ? parts.join() : a.url;
  // Messages name the device without its password, whatever characters the password has.
  if (!parts.password.empty()) parts.password = "***";
  const std::string shownUrl = parts.join();
  Reply reply;
  {
    ReplyWait wait;
    std::optional<zebplus::ZebClient> client;
    try {
      client.emplace(url.c_str());
      client->setPlainLoginAllowed(a.login.allowPlainLogin);
      zebplus::ZebOutputStream payload;
      if (!a.payload.empty()) payload.write(a.payload.data(), static_cast<int>(a.payload.size()));
      client->sendRequest(a.timeoutMs, a.commandWord, payload, &ReplyWait::onReply, &wait);
    } catch (zebplus::Exception* e) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(e->getCode()));
      err << "lanvo-cli: the request to " << shownUrl << " was not sent (" << e->what()
          << ", error " << code << ")\n";
      return ExitLocal;
    }
    if (!wait.waitFor(a.timeoutMs + kDeliveryGraceMs)) {
      err << "lanvo-cli: " << shownUrl << " did not answer within " << a.timeoutMs << " ms\n";
      client->disconnect();
      return ExitNoAnswer;
    }
    reply = wait.result();
    client->disconnect();
  }
  const ReplyVerdict verdict = judgeReply(reply, a.timeoutMs, "request " + hex32(a.commandWord));
  char code[16];
  std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(reply.errorCode));
  out << "action: " << static_cast<unsigned>(reply.action) << "\n"
      << "error: " << code << "\n"
      << "payload: " << hexText(reply.payload) << "\n";
  if (verdict.exitCode != ExitOk)
    err << "lanvo-cli: " << shownUrl << ": " << verdict.message << "\n";
  return verdict.exitCode;
}

// Counts the entries of /proc/self/task, one per thread on Linux, every 10 ms until one is left or
// the time is up. If the directory cannot be read the count is 0, which also ends the wait.
int finishRuntime(int graceMs) {
  zebplus::System::terminate();
  NetworkScanner::releaseDetailBuffers();
  auto threads = [] {
    std::error_code ec;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
      ++n;
    return n;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  int n = threads();
  while (n > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = threads();
  }
  return n;
}

}  // namespace lanvo::cli

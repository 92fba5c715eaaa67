#pragma once
// Reads the first line of a file that must stay private to its owner: a password file.
//
// The mode is checked on the opened file itself (no window between the check and the read):
// a file that its group or others may read is refused before a byte of it is read, since its
// secret is no secret any more; so is a file of another user, or one that its group or others
// may write (whoever may write it chooses the password this program sends). Only regular files are
// read (a FIFO or a device could block or never end), and at most `maxBytes` of the first line are
// kept. A line ends at "\n"; a
// "\r" before it is dropped.
//
//   PrivateLine got = readPrivateFirstLine("/home/me/cam.pw", 4096);
//   if (got.status != PrivateLine::Status::Ok) { std::cerr << got.message; ... }
//
// Any thread.
#include <cstddef>
#include <string>

namespace platform {

struct PrivateLine {
  enum class Status {
    Ok,
    Unreadable,        // cannot be opened or read (the reason is in `message`)
    NotAFile,          // a folder, FIFO, device ...
    OpenToOthers,      // its group or others may read it
    NotOwned,          // it belongs to another user than the one running this program
    WritableByOthers,  // its group or others may write it
  };
  Status status = Status::Unreadable;
  std::string line;     // the first line without its end (Ok only)
  std::string message;  // plain words naming the path, for anything but Ok
};

PrivateLine readPrivateFirstLine(const std::string& path, std::size_t maxBytes);

}  // namespace platform

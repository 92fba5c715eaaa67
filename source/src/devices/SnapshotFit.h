#pragma once
// The size at which the details area shows a device snapshot: fitted into 165 x 135 with its
// aspect ratio kept, height first, then width, in floating point and truncated at the end. A
// picture that fits already keeps its size; a scaled one keeps at least one pixel each way.
// Pure function; any thread.
//
//   fitSnapshot(640, 480) == {165, 123, true}    // 180 x 135, then 165 x 123.75
//   fitSnapshot(100, 80)  == {100, 80, false}
namespace lanvo {

constexpr int kSnapshotMaxWidth = 165;
constexpr int kSnapshotMaxHeight = 135;

struct SnapshotSize {
  int width = 0;
  int height = 0;
  bool scaled = false;  // the picture must be scaled to this size

  bool operator==(const SnapshotSize&) const = default;
};

SnapshotSize fitSnapshot(int width, int height);

}  // namespace lanvo

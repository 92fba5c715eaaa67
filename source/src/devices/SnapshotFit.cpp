#include "source/src/devices/SnapshotFit.h"

namespace lanvo {

SnapshotSize fitSnapshot(int width, int height) {
  double w = width;
  double h = height;
  bool scaled = false;
  if (h > kSnapshotMaxHeight) {
    w = w * kSnapshotMaxHeight / h;
    h = kSnapshotMaxHeight;
    scaled = true;
  }
  if (w > kSnapshotMaxWidth) {
    h = h * kSnapshotMaxWidth / w;
    w = kSnapshotMaxWidth;
    scaled = true;
  }
  // A sliver of a picture keeps at least one pixel each way: an image cannot be scaled to 0.
  if (scaled) {
    if (w < 1) w = 1;
    if (h < 1) h = 1;
  }
  return {static_cast<int>(w), static_cast<int>(h), scaled};
}

}  // namespace lanvo

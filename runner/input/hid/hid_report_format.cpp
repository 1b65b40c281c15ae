/*
 * Walks a HID report descriptor to learn whether reports carry an id, and brings raw reports to
 * one layout with the id, or 0, in byte 0.
 */
#include <algorithm>
#include <cstring>

#include "runner/input/hid/hid_backend.h"

namespace runner::input::hid {

bool DescriptorDeclaresReportIds(std::span<const std::uint8_t> descriptor) {
  constexpr std::uint8_t kLongItem = 0xFE;
  constexpr std::uint8_t kReportIdTag = 0x84;  // global item, tag 8
  std::size_t i = 0;
  while (i < descriptor.size()) {
    const std::uint8_t prefix = descriptor[i];
    if (prefix == kLongItem) {
      if (i + 1 >= descriptor.size()) return false;
      // A long item is a prefix, a size byte, a tag byte and the data, hence 3 plus the size.
      i += 3 + descriptor[i + 1];
      continue;
    }
    const std::size_t data_size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
    if (i + data_size >= descriptor.size()) return false;
    if ((prefix & 0xFC) == kReportIdTag) return true;
    i += 1 + data_size;
  }
  return false;
}

std::size_t NormaliseReport(bool has_report_ids, const std::uint8_t* raw, std::size_t n, std::uint8_t* out) {
  if (has_report_ids) {
    const std::size_t length = std::min(n, kHidReportSize);
    std::memcpy(out, raw, length);
    return length;
  }
  if (n == 0) return 0;
  // The added id takes one byte of the room, so a raw report of full size loses its last byte.
  const std::size_t length = std::min(n, kHidReportSize - 1);
  out[0] = 0;
  std::memcpy(out + 1, raw, length);
  return length + 1;
}

}  // namespace runner::input::hid

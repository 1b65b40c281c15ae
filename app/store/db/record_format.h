#pragma once
// The stored form shared by every entity: one FlatBuffers table whose slot
// p − 1 holds the property of model id p. Scalars are always written, so a
// missing slot and a zero vtable entry both mean "absent". The reader
// verifies the buffer (depth and table limits) and each field before it
// reads it; what it cannot read raises RecordFormatError, never a crash.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "app/store/records/text.h"
#include "app/store/records/time_point.h"

namespace app {

// A date in milliseconds beyond this many from the epoch cannot be read.
inline constexpr std::int64_t kMaxStoredDateMs = 8'640'000'000'000'000;

// Microseconds to stored milliseconds: divided by 1000, rounded toward
// negative infinity (−1 µs is −1 ms).
std::int64_t storedMilliseconds(const TimePoint& time);
// Microseconds × 1000; a time beyond ±292 years of the epoch does not fit
// and raises std::range_error.
std::int64_t storedNanoseconds(const TimePoint& time);

class RecordWriter {
 public:
  explicit RecordWriter(flatbuffers::FlatBufferBuilder& builder);

  // What a table points to, made before the table is started.
  flatbuffers::Offset<flatbuffers::String> text(const Text& value);
  flatbuffers::Offset<flatbuffers::String> utf8(const std::string& value);
  flatbuffers::Offset<flatbuffers::Vector<std::int64_t>> int64List(const std::vector<std::int64_t>& values);
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> textList(
      const std::vector<Text>& values);
  template <class T>
  std::optional<flatbuffers::Offset<flatbuffers::String>> optionalText(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    if constexpr (std::is_same_v<T, Text>) return text(*value);
    else return utf8(*value);
  }

  void startTable();
  void int64At(int slot, std::int64_t value);
  void boolAt(int slot, bool value);
  void dateAt(int slot, const TimePoint& time) { int64At(slot, storedMilliseconds(time)); }
  void dateNanoAt(int slot, const TimePoint& time) { int64At(slot, storedNanoseconds(time)); }
  template <class T>
  void offsetAt(int slot, flatbuffers::Offset<T> offset) {
    builder_.AddOffset(field(slot), offset);
  }
  template <class T>
  void optionalOffsetAt(int slot, const std::optional<flatbuffers::Offset<T>>& offset) {
    if (offset) offsetAt(slot, *offset);
  }
  void optionalInt64At(int slot, const std::optional<std::int64_t>& value) {
    if (value) int64At(slot, *value);
  }
  // Ends the table and finishes the buffer with it as the root.
  void finish();

 private:
  static flatbuffers::voffset_t field(int slot);

  flatbuffers::FlatBufferBuilder& builder_;
  flatbuffers::uoffset_t start_ = 0;
};

class RecordReader {
 public:
  // Verifies the root offset and the table; throws RecordFormatError.
  explicit RecordReader(std::span<const std::uint8_t> bytes);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  bool has(int slot) const;
  std::int64_t int64At(int slot) const;
  std::optional<std::int64_t> optionalInt64At(int slot) const;
  // Any non-zero byte reads as true.
  bool boolAt(int slot) const;
  Text textAt(int slot) const;
  std::optional<Text> optionalTextAt(int slot) const;
  std::string utf8At(int slot) const;
  std::optional<std::string> optionalUtf8At(int slot) const;
  // Local time; absent reads as the epoch.
  TimePoint dateAt(int slot) const;
  TimePoint dateNanoAt(int slot) const;
  std::vector<std::int64_t> int64ListAt(int slot) const;
  std::optional<std::vector<Text>> optionalTextListAt(int slot) const;

 private:
  const flatbuffers::String* stringAt(int slot) const;

  mutable flatbuffers::Verifier verifier_;
  const flatbuffers::Table* table_ = nullptr;
};

}  // namespace app

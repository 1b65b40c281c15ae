#include "app/store/db/record_format.h"

#include <limits>
#include <stdexcept>

#include "base/utf.h"
#include "app/store/db/store_errors.h"

namespace app {

namespace {

// Deep enough for any record (they hold no nested tables) and for the
// verifier's own counting; a buffer asking for more is not ours.
constexpr flatbuffers::uoffset_t kMaxDepth = 64;
constexpr flatbuffers::uoffset_t kMaxTables = 1024;

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  if (value % divisor != 0 && value < 0) --quotient;
  return quotient;
}

flatbuffers::Verifier::Options verifierOptions() {
  flatbuffers::Verifier::Options options;
  options.max_depth = kMaxDepth;
  options.max_tables = kMaxTables;
  return options;
}

}  // namespace

std::int64_t storedMilliseconds(const TimePoint& time) { return floorDiv(time.microsecondsSinceEpoch(), 1000); }

std::int64_t storedNanoseconds(const TimePoint& time) {
  const std::int64_t micros = time.microsecondsSinceEpoch();
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
  if (micros > kLimit || micros < -kLimit) {
    throw std::range_error("a nanosecond date beyond 292 years of the epoch cannot be stored");
  }
  return micros * 1000;
}

RecordWriter::RecordWriter(flatbuffers::FlatBufferBuilder& builder) : builder_(builder) {
  // Non-nullable values are written also when they equal the default.
  builder_.ForceDefaults(true);
}

flatbuffers::voffset_t RecordWriter::field(int slot) {
  return flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot));
}

flatbuffers::Offset<flatbuffers::String> RecordWriter::text(const Text& value) {
  return builder_.CreateString(toUtf8(value));
}

flatbuffers::Offset<flatbuffers::String> RecordWriter::utf8(const std::string& value) {
  return builder_.CreateString(value);
}

flatbuffers::Offset<flatbuffers::Vector<std::int64_t>> RecordWriter::int64List(
    const std::vector<std::int64_t>& values) {
  return builder_.CreateVector(values);
}

flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> RecordWriter::textList(
    const std::vector<Text>& values) {
  std::vector<flatbuffers::Offset<flatbuffers::String>> offsets;
  offsets.reserve(values.size());
  for (const Text& value : values) offsets.push_back(text(value));
  return builder_.CreateVector(offsets);
}

void RecordWriter::startTable() { start_ = builder_.StartTable(); }

void RecordWriter::int64At(int slot, std::int64_t value) { builder_.AddElement<std::int64_t>(field(slot), value, 0); }

void RecordWriter::boolAt(int slot, bool value) {
  builder_.AddElement<std::uint8_t>(field(slot), value ? 1 : 0, 0);
}

void RecordWriter::finish() {
  const flatbuffers::uoffset_t end = builder_.EndTable(start_);
  builder_.Finish(flatbuffers::Offset<flatbuffers::Table>(end));
}

RecordReader::RecordReader(std::span<const std::uint8_t> bytes)
    : verifier_(bytes.data(), bytes.size(), verifierOptions()) {
  if (bytes.size() < sizeof(flatbuffers::uoffset_t) * 2 || verifier_.VerifyOffset(0) == 0) {
    throw RecordFormatError("the record has no root table");
  }
  table_ = flatbuffers::GetRoot<flatbuffers::Table>(bytes.data());
  if (!table_->VerifyTableStart(verifier_)) throw RecordFormatError("the record's table is malformed");
  verifier_.EndTable();
}

bool RecordReader::has(int slot) const {
  return table_->GetOptionalFieldOffset(flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot))) != 0;
}

std::int64_t RecordReader::int64At(int slot) const { return optionalInt64At(slot).value_or(0); }

std::optional<std::int64_t> RecordReader::optionalInt64At(int slot) const {
  const auto field = flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot));
  if (!has(slot)) return std::nullopt;
  if (!table_->VerifyField<std::int64_t>(verifier_, field, sizeof(std::int64_t))) {
    throw RecordFormatError("an integer field lies outside the record");
  }
  return table_->GetField<std::int64_t>(field, 0);
}

bool RecordReader::boolAt(int slot) const {
  const auto field = flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot));
  if (!has(slot)) return false;
  if (!table_->VerifyField<std::uint8_t>(verifier_, field, 1)) {
    throw RecordFormatError("a boolean field lies outside the record");
  }
  return table_->GetField<std::uint8_t>(field, 0) != 0;
}

const flatbuffers::String* RecordReader::stringAt(int slot) const {
  const auto field = flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot));
  if (!has(slot)) return nullptr;
  if (!table_->VerifyOffset(verifier_, field)) throw RecordFormatError("a text field lies outside the record");
  const auto* value = table_->GetPointer<const flatbuffers::String*>(field);
  if (!verifier_.VerifyString(value)) throw RecordFormatError("a text field is malformed");
  if (!base::is_valid_utf8(value->string_view())) throw RecordFormatError("a text field is not UTF-8");
  return value;
}

Text RecordReader::textAt(int slot) const { return optionalTextAt(slot).value_or(Text{}); }

std::optional<Text> RecordReader::optionalTextAt(int slot) const {
  const flatbuffers::String* value = stringAt(slot);
  if (value == nullptr) return std::nullopt;
  return toText(value->string_view());
}

std::string RecordReader::utf8At(int slot) const { return optionalUtf8At(slot).value_or(std::string{}); }

std::optional<std::string> RecordReader::optionalUtf8At(int slot) const {
  const flatbuffers::String* value = stringAt(slot);
  if (value == nullptr) return std::nullopt;
  return value->str();
}

TimePoint RecordReader::dateAt(int slot) const {
  const std::int64_t ms = int64At(slot);
  if (ms > kMaxStoredDateMs || ms < -kMaxStoredDateMs) throw RecordFormatError("a date is out of range");
  return TimePoint::local(ms * 1000);
}

TimePoint RecordReader::dateNanoAt(int slot) const {
  const std::int64_t ns = int64At(slot);
  std::int64_t micros = ns / 1000;
  const std::int64_t rest = ns % 1000;
  if (rest >= 500) ++micros;
  if (rest <= -500) --micros;
  return TimePoint::local(micros);
}

std::vector<std::int64_t> RecordReader::int64ListAt(int slot) const {
  const auto field = flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot));
  if (!has(slot)) return {};
  if (!table_->VerifyOffset(verifier_, field)) throw RecordFormatError("a list field lies outside the record");
  const auto* values = table_->GetPointer<const flatbuffers::Vector<std::int64_t>*>(field);
  if (!verifier_.VerifyVector(values)) throw RecordFormatError("a list field is malformed");
  return std::vector<std::int64_t>(values->begin(), values->end());
}

std::optional<std::vector<Text>> RecordReader::optionalTextListAt(int slot) const {
  const auto field = flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot));
  if (!has(slot)) return std::nullopt;
  if (!table_->VerifyOffset(verifier_, field)) throw RecordFormatError("a list field lies outside the record");
  const auto* values =
      table_->GetPointer<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>*>(field);
  if (!verifier_.VerifyVector(values) || !verifier_.VerifyVectorOfStrings(values)) {
    throw RecordFormatError("a list of texts is malformed");
  }
  std::vector<Text> out;
  out.reserve(values->size());
  for (const flatbuffers::String* value : *values) {
    if (!base::is_valid_utf8(value->string_view())) throw RecordFormatError("a text in a list is not UTF-8");
    out.push_back(toText(value->string_view()));
  }
  return out;
}

}  // namespace app

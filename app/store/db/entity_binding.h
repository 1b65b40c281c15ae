#pragma once
// How one entity type becomes a stored record and back, and which values
// go into its indexed columns. Written by hand, slot by slot (a property of
// model id p in slot p − 1), so that the format is ours to read and check.
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "app/store/db/store_model.h"

namespace app {

// The value of an indexed column: integers and UTF-8 texts.
using ColumnValue = std::variant<std::int64_t, std::string>;

template <class T>
struct EntityBinding {
  const ModelEntity* entity = nullptr;
  // Writes the object as one finished record; returns its id.
  std::int64_t (*writeRecord)(const T& object, flatbuffers::FlatBufferBuilder& builder) = nullptr;
  // A new object from one record; throws RecordFormatError (or
  // std::range_error) for a record it cannot read.
  T (*readRecord)(std::span<const std::uint8_t> record) = nullptr;
  std::int64_t (*getId)(const T& object) = nullptr;
  void (*setId)(T& object, std::int64_t id) = nullptr;
  // The values of the entity's indexed properties, in ascending property id.
  std::vector<ColumnValue> (*indexedValues)(const T& object) = nullptr;
};

}  // namespace app

#pragma once
// The schema the local database is opened with: ten entities, their
// properties with kind, flags and index, and the ids and uids that tie the
// schema to database files already on disk. An id is never reused, also
// after its element is retired; a uid is the element's lasting identity.
#include <cstdint>
#include <string_view>
#include <vector>

namespace app {

enum class PropertyKind { boolean, int64, text, date, dateNano, int64List, textList };

namespace PropertyFlag {
inline constexpr std::uint32_t identifier = 1;
inline constexpr std::uint32_t valueIndex = 2;
inline constexpr std::uint32_t hashIndex = 4;
// Store-wide: across all accounts.
inline constexpr std::uint32_t unique = 8;
}  // namespace PropertyFlag

struct IdUid {
  int id = 0;
  std::uint64_t uid = 0;
  bool operator==(const IdUid&) const = default;
};

struct ModelProperty {
  int id = 0;
  std::uint64_t uid = 0;
  std::string_view name;
  PropertyKind kind = PropertyKind::int64;
  std::uint32_t flags = 0;
  // 0 when the property has no index.
  int indexId = 0;
  std::uint64_t indexUid = 0;

  bool has(std::uint32_t flag) const { return (flags & flag) != 0; }
  bool indexed() const { return indexId != 0; }
  // The record's table slot of this property.
  int slot() const { return id - 1; }
};

struct ModelEntity {
  int id = 0;
  std::uint64_t uid = 0;
  std::string_view name;
  IdUid lastProperty;
  std::vector<ModelProperty> properties;

  // Throws std::out_of_range for a name the entity does not have.
  const ModelProperty& property(std::string_view propertyName) const;
};

struct StoreModel {
  std::vector<ModelEntity> entities;
  IdUid lastEntity;
  IdUid lastIndex;
  IdUid lastRelation;

  const ModelEntity& entity(int entityId) const { return entities.at(static_cast<std::size_t>(entityId - 1)); }
};

// Built on first use; the same model for the rest of the process.
const StoreModel& buildStoreModel();

}  // namespace app

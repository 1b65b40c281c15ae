// Bindings of the hotkey, credential, analytics, session and macro
// entities. Retired slots (6 of the sessions, 2 of the macros) are never
// written and never read.
#include "base/json.h"
#include "app/store/db/bindings.h"
#include "app/store/db/record_format.h"

namespace app {

std::string HotkeyBindingEntity::toJson() const {
  base::Json json = base::Json::object();
  json["actionName"] = toUtf8(actionName);
  json["modifierKeyIds"] = modifierKeyIds;
  json["keyId"] = keyId;
  json["isEnabled"] = isEnabled;
  return json.dump();
}

namespace {

const ModelEntity* modelEntity(int id) { return &buildStoreModel().entity(id); }

// Hotkey bindings (6 properties).
std::int64_t writeHotkey(const HotkeyBindingEntity& o, flatbuffers::FlatBufferBuilder& builder) {
  RecordWriter w(builder);
  const auto actionName = w.text(o.actionName);
  const auto modifierKeyIds = w.int64List(o.modifierKeyIds);
  w.startTable();
  w.int64At(0, o.id);
  w.offsetAt(1, actionName);
  w.offsetAt(2, modifierKeyIds);
  w.int64At(3, o.keyId);
  w.boolAt(4, o.isEnabled);
  w.int64At(5, o.tarvikAccountId);
  w.finish();
  return o.id;
}

HotkeyBindingEntity readHotkey(std::span<const std::uint8_t> record) {
  const RecordReader r(record);
  return HotkeyBindingEntity{.id = r.int64At(0),
                             .tarvikAccountId = r.int64At(5),
                             .actionName = r.textAt(1),
                             .modifierKeyIds = r.int64ListAt(2),
                             .keyId = r.int64At(3),
                             .isEnabled = r.boolAt(4)};
}

// Credentials (3 properties); the value arrives sealed.
std::int64_t writeAuth(const AuthStorageEntity& o, flatbuffers::FlatBufferBuilder& builder) {
  RecordWriter w(builder);
  const auto key = w.text(o.key);
  const auto value = w.text(o.value);
  w.startTable();
  w.int64At(0, o.id);
  w.offsetAt(1, key);
  w.offsetAt(2, value);
  w.finish();
  return o.id;
}

AuthStorageEntity readAuth(std::span<const std::uint8_t> record) {
  const RecordReader r(record);
  return AuthStorageEntity{.id = r.int64At(0), .key = r.textAt(1), .value = r.textAt(2)};
}

// Analytics events (5 properties).
std::int64_t writeAnalytics(const AnalyticsEventEntity& o, flatbuffers::FlatBufferBuilder& builder) {
  RecordWriter w(builder);
  const auto eventType = w.text(o.eventType);
  const auto propertiesJson = w.utf8(o.propertiesJson);
  w.startTable();
  w.int64At(0, o.id);
  w.offsetAt(1, eventType);
  w.dateAt(2, o.timestamp);
  w.offsetAt(3, propertiesJson);
  w.int64At(4, o.tarvikAccountId);
  w.finish();
  return o.id;
}

AnalyticsEventEntity readAnalytics(std::span<const std::uint8_t> record) {
  const RecordReader r(record);
  return AnalyticsEventEntity{.id = r.int64At(0),
                              .tarvikAccountId = r.int64At(4),
                              .eventType = r.textAt(1),
                              .timestamp = r.dateAt(2),
                              .propertiesJson = r.utf8At(3)};
}

// Dictation sessions (9 properties, 7 retired).
std::int64_t writeSession(const DareduzivSessionEntity& o, flatbuffers::FlatBufferBuilder& builder) {
  RecordWriter w(builder);
  const auto sessionId = w.text(o.sessionId);
  const auto transcript = w.text(o.transcript);
  const auto statsJson = w.utf8(o.statsJson);
  w.startTable();
  w.int64At(0, o.id);
  w.offsetAt(1, sessionId);
  w.offsetAt(2, transcript);
  w.dateAt(3, o.timestamp);
  w.int64At(4, o.durationMs);
  w.int64At(5, o.wordCount);
  w.int64At(7, o.tarvikAccountId);
  w.offsetAt(8, statsJson);
  w.boolAt(9, o.uploadPending);
  w.finish();
  return o.id;
}

DareduzivSessionEntity readSession(std::span<const std::uint8_t> record) {
  const RecordReader r(record);
  return DareduzivSessionEntity{.id = r.int64At(0),
                                .sessionId = r.textAt(1),
                                .tarvikAccountId = r.int64At(7),
                                .transcript = r.textAt(2),
                                .timestamp = r.dateAt(3),
                                .durationMs = r.int64At(4),
                                .wordCount = r.int64At(5),
                                .statsJson = r.utf8At(8),
                                .uploadPending = r.boolAt(9)};
}

// Macros (17 properties, 3 retired).
std::int64_t writeMacro(const MacroEntity& o, flatbuffers::FlatBufferBuilder& builder) {
  RecordWriter w(builder);
  const auto name = w.text(o.name);
  const auto text = w.text(o.text);
  const auto textType = w.text(o.textType);
  const auto audioTrigger = w.optionalText(o.audioTrigger);
  const auto originalText = w.optionalText(o.originalText);
  const auto placeholdersJson = w.optionalText(o.placeholdersJson);
  const auto linkLevel = w.optionalText(o.linkLevel);
  const auto triggerType = w.optionalText(o.triggerType);
  w.startTable();
  w.int64At(0, o.objectBoxId);
  w.int64At(1, o.macroId);
  w.offsetAt(3, name);
  w.offsetAt(4, text);
  w.offsetAt(5, textType);
  w.optionalOffsetAt(6, audioTrigger);
  w.boolAt(7, o.isReadOnly);
  w.boolAt(8, o.isActive);
  w.optionalOffsetAt(9, originalText);
  w.optionalOffsetAt(10, placeholdersJson);
  w.dateAt(11, o.lastSyncedAt);
  w.int64At(12, o.tarvikAccountId);
  w.optionalInt64At(13, o.linkId);
  w.optionalOffsetAt(14, linkLevel);
  w.optionalOffsetAt(15, triggerType);
  w.boolAt(16, o.replacesOrbiskMacro);
  w.finish();
  return o.objectBoxId;
}

MacroEntity readMacro(std::span<const std::uint8_t> record) {
  const RecordReader r(record);
  return MacroEntity{.objectBoxId = r.int64At(0),
                     .macroId = r.int64At(1),
                     .tarvikAccountId = r.int64At(12),
                     .name = r.textAt(3),
                     .text = r.textAt(4),
                     .textType = r.textAt(5),
                     .audioTrigger = r.optionalTextAt(6),
                     .isReadOnly = r.boolAt(7),
                     .isActive = r.boolAt(8),
                     .originalText = r.optionalTextAt(9),
                     .linkId = r.optionalInt64At(13),
                     .linkLevel = r.optionalTextAt(14),
                     .triggerType = r.optionalTextAt(15),
                     .replacesOrbiskMacro = r.boolAt(16),
                     .placeholdersJson = r.optionalUtf8At(10),
                     .lastSyncedAt = r.dateAt(11)};
}

}  // namespace

EntityBinding<HotkeyBindingEntity> hotkeyBindingBinding() {
  return {modelEntity(1), writeHotkey, readHotkey, [](const HotkeyBindingEntity& o) { return o.id; },
          [](HotkeyBindingEntity& o, std::int64_t id) { o.id = id; },
          [](const HotkeyBindingEntity& o) { return std::vector<ColumnValue>{o.tarvikAccountId}; }};
}

EntityBinding<AuthStorageEntity> authStorageBinding() {
  return {modelEntity(2), writeAuth, readAuth, [](const AuthStorageEntity& o) { return o.id; },
          [](AuthStorageEntity& o, std::int64_t id) { o.id = id; },
          [](const AuthStorageEntity& o) { return std::vector<ColumnValue>{toUtf8(o.key)}; }};
}

EntityBinding<AnalyticsEventEntity> analyticsEventBinding() {
  return {modelEntity(3), writeAnalytics, readAnalytics, [](const AnalyticsEventEntity& o) { return o.id; },
          [](AnalyticsEventEntity& o, std::int64_t id) { o.id = id; },
          [](const AnalyticsEventEntity& o) { return std::vector<ColumnValue>{o.tarvikAccountId}; }};
}

EntityBinding<DareduzivSessionEntity> dareduzivSessionBinding() {
  return {modelEntity(4), writeSession, readSession, [](const DareduzivSessionEntity& o) { return o.id; },
          [](DareduzivSessionEntity& o, std::int64_t id) { o.id = id; },
          [](const DareduzivSessionEntity& o) {
            return std::vector<ColumnValue>{toUtf8(o.sessionId), o.tarvikAccountId,
                                            static_cast<std::int64_t>(o.uploadPending)};
          }};
}

EntityBinding<MacroEntity> macroBinding() {
  return {modelEntity(5), writeMacro, readMacro, [](const MacroEntity& o) { return o.objectBoxId; },
          [](MacroEntity& o, std::int64_t id) { o.objectBoxId = id; },
          [](const MacroEntity& o) { return std::vector<ColumnValue>{o.macroId, o.tarvikAccountId}; }};
}

}  // namespace app

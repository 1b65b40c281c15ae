/*
 * Turns channel values and method results into JSON and back for the two ends of the probe's line
 * protocol. toJson and fromJson recurse through lists and maps, and resultToJson and
 * resultFromJson wrap them in an object whose "kind" tells success, error and not implemented
 * apart. Both directions must agree on the "$int64" and "$bytes" keys and on the kind names, so a
 * change to one needs the same change in its counterpart.
 */
#pragma once
// Channel values as JSON lines between the automation probe module (inside
// the desktop program) and the test: objects are maps, arrays lists; an
// integer is a 32-bit one when it fits; {"$int64": "n"} and {"$bytes": [..]}
// carry the kinds JSON has no form for.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "uiruntime/channel/channel_value.h"
#include "uiruntime/channel/method_result.h"

namespace runner::testing::probe {

inline QJsonValue toJson(const uiruntime::ChannelValue& value) {
  using uiruntime::ValueKind;
  switch (value.kind()) {
    case ValueKind::Bool: return *value.get<bool>();
    case ValueKind::Int32: return *value.get<std::int32_t>();
    // Carried as text because fromJson reads plain numbers as doubles, which are exact only up to
    // 2^53: 9007199254740993 would come back as 9007199254740992.
    case ValueKind::Int64: return QJsonObject{{"$int64", QString::number(*value.get<std::int64_t>())}};
    case ValueKind::Double: return *value.get<double>();
    case ValueKind::String: return QString::fromStdString(*value.string());
    case ValueKind::ByteList: {
      QJsonArray bytes;
      for (const std::uint8_t byte : *value.get<std::vector<std::uint8_t>>()) bytes.append(byte);
      return QJsonObject{{"$bytes", bytes}};
    }
    case ValueKind::List: {
      QJsonArray list;
      for (const uiruntime::ChannelValue& item : *value.list()) list.append(toJson(item));
      return list;
    }
    case ValueKind::Map: {
      QJsonObject object;
      for (const auto& entry : value.map()->entries()) {
        // JSON keys are strings, so an entry under another kind of key is left out and does not
        // come back.
        if (entry.key.string() != nullptr) object[QString::fromStdString(*entry.key.string())] = toJson(entry.value);
      }
      return object;
    }
    // Null, and a kind without a case above, becomes JSON null, which fromJson turns into a
    // default-made value.
    default: return QJsonValue();
  }
}

inline uiruntime::ChannelValue fromJson(const QJsonValue& json) {
  if (json.isBool()) return json.toBool();
  if (json.isString()) return json.toString().toStdString();
  if (json.isDouble()) {
    const double number = json.toDouble();
    // A number that survives the trip through an integer counts as whole: 2.5 becomes 2 and stays
    // a double, while a Double of 2.0 comes back as an Int32 of 2.
    if (number == static_cast<double>(static_cast<std::int64_t>(number))) {
      const auto whole = static_cast<std::int64_t>(number);
      if (whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max()) {
        return static_cast<std::int32_t>(whole);
      }
      return whole;
    }
    return number;
  }
  if (json.isArray()) {
    uiruntime::ChannelList list;
    for (const QJsonValue item : json.toArray()) list.push_back(fromJson(item));
    return list;
  }
  if (json.isObject()) {
    const QJsonObject object = json.toObject();
    // The marker keys are looked for before the object is taken as a map, so a map with such a key
    // of its own reads back as the marked kind. The wrapped 5 stays an Int64, though it would fit
    // in 32 bits.
    if (object.contains("$int64")) return static_cast<std::int64_t>(object["$int64"].toString().toLongLong());
    if (object.contains("$bytes")) {
      std::vector<std::uint8_t> bytes;
      for (const QJsonValue byte : object["$bytes"].toArray()) bytes.push_back(static_cast<std::uint8_t>(byte.toInt()));
      return bytes;
    }
    uiruntime::ChannelMap map;
    for (auto it = object.begin(); it != object.end(); ++it) map.set(it.key().toStdString(), fromJson(it.value()));
    return map;
  }
  return {};
}

inline QJsonObject resultToJson(const uiruntime::MethodResult& result) {
  if (result.isSuccess()) return QJsonObject{{"kind", "success"}, {"value", toJson(result.value())}};
  if (result.isError()) {
    return QJsonObject{{"kind", "error"},
                       {"code", QString::fromStdString(result.errorCode())},
                       {"message", QString::fromStdString(result.errorMessage())},
                       {"details", toJson(result.errorDetails())}};
  }
  return QJsonObject{{"kind", "notImplemented"}};
}

// A missing or unknown kind reads as not implemented, and a missing "value" or "details" as a
// default-made value.
inline uiruntime::MethodResult resultFromJson(const QJsonObject& json) {
  const QString kind = json["kind"].toString();
  if (kind == "success") return uiruntime::MethodResult::success(fromJson(json["value"]));
  if (kind == "error") {
    return uiruntime::MethodResult::error(json["code"].toString().toStdString(),
                                          json["message"].toString().toStdString(), fromJson(json["details"]));
  }
  return uiruntime::MethodResult::notImplemented();
}

}  // namespace runner::testing::probe

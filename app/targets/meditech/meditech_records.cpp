#include "app/targets/meditech/meditech_records.h"

#include <cstdint>

#include "base/json.h"

namespace app::meditech {

namespace {

std::string orNull(const std::optional<std::string>& value) { return value ? *value : std::string("null"); }

std::string joined(const std::set<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

bool identityToken(std::string_view text) {
  if (text.empty() || text.size() > 48) return false;
  for (const char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> identityText(const base::Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  const std::string& text = found->get_ref<const std::string&>();
  if (!identityToken(text)) return std::nullopt;
  return text;
}

}  // namespace

std::string MeditechFocusEvent::toString() const {
  std::string out = "MeditechFocusEvent(focused: ";
  out += focused ? "true" : "false";
  out += ", controlId: ";
  out += orNull(controlId);
  out += ", reason: ";
  out += orNull(reason);
  out += ")";
  return out;
}

std::string_view wireName(MeditechSpeechApiFault fault) {
  switch (fault) {
    case MeditechSpeechApiFault::modelOwnedByPage:
      return "model_owned_by_page";
    case MeditechSpeechApiFault::notStarted:
      return "not_started";
    case MeditechSpeechApiFault::unknown:
      break;
  }
  return "unspecified";
}

MeditechSpeechApiFault speechApiFaultFromWire(std::string_view reason) {
  for (const MeditechSpeechApiFault fault :
       {MeditechSpeechApiFault::modelOwnedByPage, MeditechSpeechApiFault::notStarted}) {
    if (wireName(fault) == reason) return fault;
  }
  return MeditechSpeechApiFault::unknown;
}

std::optional<MeditechExtensionIdentity> MeditechExtensionIdentity::parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  base::JsonParseError error;
  const base::Json value = base::parse_outside_json(text, error);
  if (!value.is_object()) return std::nullopt;
  MeditechExtensionIdentity identity;
  identity.reported = true;
  identity.build = identityText(value, "build");
  identity.extensionId = identityText(value, "id");
  identity.installType = identityText(value, "installType");
  identity.store = identityText(value, "store");
  identity.browser = identityText(value, "browser");
  identity.browserVersion = identityText(value, "browserVersion");
  const auto capabilities = value.find("capabilities");
  if (capabilities != value.end() && capabilities->is_array()) {
    for (const base::Json& element : *capabilities) {
      if (element.is_string() && identityToken(element.get_ref<const std::string&>())) {
        identity.capabilities.insert(element.get<std::string>());
      }
    }
  }
  return identity;
}

bool MeditechExtensionIdentity::hasCapability(std::string_view capability) const {
  return capabilities.find(std::string(capability)) != capabilities.end();
}

std::string MeditechExtensionIdentity::label() const {
  if (!reported) return "unreported";
  return build.value_or("unknown");
}

std::string MeditechExtensionIdentity::description() const {
  if (!reported) return "build=unreported (extension predates identity)";
  std::string out = "build=";
  out += build.value_or("unknown");
  out += " browser=";
  out += browser.value_or("?");
  out += "/";
  out += browserVersion.value_or("?");
  out += " install=";
  out += installType.value_or("?");
  out += " store=";
  out += store.value_or("?");
  out += " capabilities=";
  out += capabilities.empty() ? std::string("none") : joined(capabilities, ",");
  return out;
}

std::string MeditechExtensionIdentity::toString() const {
  std::string out = "MeditechExtensionIdentity(build: ";
  out += orNull(build);
  out += ", extensionId: ";
  out += orNull(extensionId);
  out += ", installType: ";
  out += orNull(installType);
  out += ", store: ";
  out += orNull(store);
  out += ", browser: ";
  out += orNull(browser);
  out += ", browserVersion: ";
  out += orNull(browserVersion);
  out += ", capabilities: {";
  out += joined(capabilities, ", ");
  out += "}, reported: ";
  out += reported ? "true" : "false";
  out += ")";
  return out;
}

bool hostBool(const uiruntime::ChannelMap* arguments, std::string_view key) {
  if (arguments == nullptr) return false;
  const uiruntime::ChannelValue* value = arguments->find(key);
  const bool* flag = value == nullptr ? nullptr : value->get<bool>();
  return flag != nullptr && *flag;
}

std::optional<std::string> hostText(const uiruntime::ChannelMap* arguments, std::string_view key) {
  if (arguments == nullptr) return std::nullopt;
  const uiruntime::ChannelValue* value = arguments->find(key);
  const std::string* text = value == nullptr ? nullptr : value->string();
  if (text == nullptr) return std::nullopt;
  return *text;
}

std::optional<std::string> hostControlId(const uiruntime::ChannelValue* value) {
  const std::string* text = value == nullptr ? nullptr : value->string();
  if (text == nullptr) return std::nullopt;
  return *text;
}

std::optional<std::string> hostControlId(const uiruntime::ChannelMap* arguments, std::string_view key) {
  if (arguments == nullptr) return std::nullopt;
  return hostControlId(arguments->find(key));
}

std::optional<long long> hostInteger(const uiruntime::ChannelValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* small = value->get<std::int32_t>()) return *small;
  if (const auto* wide = value->get<std::int64_t>()) return *wide;
  return std::nullopt;
}

}  // namespace app::meditech

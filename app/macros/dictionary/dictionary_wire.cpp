#include "app/macros/dictionary/dictionary_wire.h"

#include "app/store/records/json_fields.h"

namespace app {
namespace {

// Reads one object's keys and throws at the first value of the wrong kind.
class StrictFields {
 public:
  StrictFields(const base::Json& object, std::string type) : object_(object), type_(std::move(type)) {
    if (!object_.is_object()) throw DictionaryReplyError(type_ + " is not an object");
  }

  const base::Json* find(std::string_view key) const {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  const base::Json& required(std::string_view key) const {
    const base::Json* value = find(key);
    if (!value) fail(key, "is missing");
    return *value;
  }
  std::optional<Text> optionalText(std::string_view key) const {
    const base::Json* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) fail(key, "is not a text");
    return toText(value->get_ref<const std::string&>());
  }
  Text text(std::string_view key) const {
    required(key);
    return *optionalText(key);
  }
  std::optional<std::int64_t> optionalInteger(std::string_view key) const {
    const base::Json* value = find(key);
    if (!value) return std::nullopt;
    const std::optional<std::int64_t> number = integerPartOf(*value);
    if (!number) fail(key, "is not a number in the integer range");
    return number;
  }
  std::int64_t integer(std::string_view key) const {
    required(key);
    return *optionalInteger(key);
  }
  std::optional<bool> optionalBoolean(std::string_view key) const {
    const base::Json* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) fail(key, "is not a boolean");
    return value->get<bool>();
  }
  std::optional<TimePoint> optionalTime(std::string_view key) const {
    const std::optional<Text> value = optionalText(key);
    if (!value) return std::nullopt;
    const std::optional<TimePoint> time = TimePoint::parseIso8601(toUtf8(*value));
    if (!time) fail(key, "is not an ISO 8601 time");
    return time;
  }
  std::optional<JsonMap> optionalObject(std::string_view key) const {
    const base::Json* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_object()) fail(key, "is not an object");
    return JsonMap(*value);
  }
  List<Text> texts(std::string_view key) const {
    const base::Json& value = required(key);
    if (!value.is_array()) fail(key, "is not a list");
    std::vector<Text> out;
    out.reserve(value.size());
    for (const base::Json& item : value) {
      if (!item.is_string()) fail(key, "holds a value that is not a text");
      out.push_back(toText(item.get_ref<const std::string&>()));
    }
    return List<Text>(std::move(out));
  }

  [[noreturn]] void fail(std::string_view key, std::string_view problem) const {
    throw DictionaryReplyError(type_ + ": \"" + std::string(key) + "\" " + std::string(problem));
  }

 private:
  const base::Json& object_;
  std::string type_;
};

}  // namespace

PersonalDictionaryEntry readDictionaryEntry(const base::Json& json) {
  const StrictFields f(json, "PersonalDictionaryEntry");
  return PersonalDictionaryEntry({
      .id = f.integer("id"),
      .misspelledText = f.text("misspelled_text"),
      .correctText = f.text("correct_text"),
      .misspelledTextCaseSensitive = f.optionalText("misspelled_text_case_sensitive"),
      .correctTextCaseSensitive = f.optionalText("correct_text_case_sensitive"),
      .occurrenceCount = f.optionalInteger("occurrence_count"),
      .correctionCount = f.optionalInteger("correction_count").value_or(0),
      .createdAt = f.optionalTime("created_at"),
      .updatedAt = f.optionalTime("updated_at"),
      .isSiteSpecific = f.optionalBoolean("is_site_specific"),
      .isUserSpecific = f.optionalBoolean("is_user_specific"),
      .correctTextMetadata = f.optionalObject("correct_text_metadata"),
  });
}

namespace {

template <class T, class Write>
base::Json orNull(const std::optional<T>& value, Write write) {
  return value ? write(*value) : base::Json(nullptr);
}

base::Json textOrNull(const std::optional<Text>& text) {
  return orNull(text, [](const Text& t) { return base::Json(toUtf8(t)); });
}

base::Json timeOrNull(const std::optional<TimePoint>& time) {
  return orNull(time, [](const TimePoint& t) { return base::Json(t.toIso8601()); });
}

}  // namespace

base::Json dictionaryEntryJson(const PersonalDictionaryEntry& entry) {
  const auto plain = [](const auto& value) { return base::Json(value); };
  base::Json json = base::Json::object();
  json["id"] = entry->id;
  json["misspelled_text"] = toUtf8(entry->misspelledText);
  json["correct_text"] = toUtf8(entry->correctText);
  json["occurrence_count"] = orNull(entry->occurrenceCount, plain);
  json["correction_count"] = entry->correctionCount;
  json["created_at"] = timeOrNull(entry->createdAt);
  json["updated_at"] = timeOrNull(entry->updatedAt);
  json["is_site_specific"] = orNull(entry->isSiteSpecific, plain);
  json["is_user_specific"] = orNull(entry->isUserSpecific, plain);
  json["misspelled_text_case_sensitive"] = textOrNull(entry->misspelledTextCaseSensitive);
  json["correct_text_case_sensitive"] = textOrNull(entry->correctTextCaseSensitive);
  json["correct_text_metadata"] = orNull(entry->correctTextMetadata, [](const JsonMap& m) { return m.get(); });
  return json;
}

std::vector<PersonalDictionaryEntry> readDictionaryList(const base::Json& json) {
  const StrictFields f(json, "PersonalDictionaryList");
  const base::Json& entries = f.required("entries");
  if (!entries.is_array()) f.fail("entries", "is not a list");
  std::vector<PersonalDictionaryEntry> out;
  out.reserve(entries.size());
  for (const base::Json& item : entries) out.push_back(readDictionaryEntry(item));
  return out;
}

std::string dictionaryEntryRequestBody(TextView correctText, TextView misspelledText,
                                       const std::optional<JsonMap>& metadata) {
  const base::Json body{{"misspelled_text", toUtf8(misspelledText)},
                        {"correct_text", toUtf8(correctText)},
                        {"correct_text_metadata", metadata ? metadata->get() : base::Json(nullptr)}};
  return body.dump();
}

VocabularyImportPreview readVocabularyImportPreview(const base::Json& json) {
  const StrictFields f(json, "VocabularyImportPreview");
  return VocabularyImportPreview({.words = f.texts("words"),
                                  .wordCount = f.integer("word_count"),
                                  .existingWords = f.texts("existing_words"),
                                  .newWordCount = f.integer("new_word_count")});
}

VocabularyImportResult readVocabularyImportResult(const base::Json& json) {
  const StrictFields f(json, "VocabularyImportResult");
  return VocabularyImportResult({.wordsRequested = f.integer("words_requested"),
                                 .wordsImported = f.integer("words_imported"),
                                 .mappingsCreated = f.integer("mappings_created"),
                                 .wordsSkippedExisting = f.integer("words_skipped_existing"),
                                 .wordsSkippedNoMisspellings = f.integer("words_skipped_no_misspellings"),
                                 .mappingsSkippedExisting = f.integer("mappings_skipped_existing"),
                                 .importedWords = f.texts("imported_words")});
}

base::Json parseDictionaryReply(const std::string& body, std::string_view what) {
  if (body.empty()) throw DictionaryReplyError("The " + std::string(what) + " reply has no body");
  base::JsonParseError error;
  base::Json json = base::parse_outside_json(body, error);
  if (json.is_discarded()) {
    throw DictionaryReplyError("The " + std::string(what) + " reply is not JSON: " + error.message);
  }
  return json;
}

}  // namespace app

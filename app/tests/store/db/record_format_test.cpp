// The persisted record format: golden records made by flatc read into the
// expected values by our bindings, and our writer's bytes read back by the
// reader flatc generates from the same schema.
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/store/db/model_definition.h"
#include "app/store/db/record_format.h"
#include "app/store/db/store_errors.h"
#include "app/tests/store/db/golden_records.h"
#include "store_records_generated.h"

namespace app::test {
namespace {

// A file that cannot be opened is a non-fatal failure and gives an empty vector, so the calling
// test goes on with no bytes.
std::vector<std::uint8_t> fixtureBytes(const std::string& name) {
  // Binary mode keeps the bytes as they are stored, on platforms that translate line ends too.
  std::ifstream in(std::string(STORE_FIXTURES_DIR) + "/records/" + name + ".bin", std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Built at the first call and kept until the program ends, so the tests share one model and may
// hold references into it.
const StoreModelDefinition& definition() {
  static const StoreModelDefinition value = buildModelDefinition();
  return value;
}

// T picks the binding, so the object's static type decides which record layout is written. The
// result is a copy because the builder owns its buffer and frees it on return. The builder hands
// out its buffer only once it is finished, so writeRecord has to finish the record itself.
template <class T>
std::vector<std::uint8_t> written(const T& object) {
  flatbuffers::FlatBufferBuilder builder;
  definition().binding<T>().writeRecord(object, builder);
  return std::vector<std::uint8_t>(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// The generated reader's view of a record, as our entity; written against
// flatc's accessors, not our slot numbers.
Text text(const flatbuffers::String* value) { return value == nullptr ? Text() : toText(value->string_view()); }
// An absent string field comes back from flatc's accessor as a null pointer, a stored empty one as
// a string of length zero. This helper keeps the two apart, nullopt against an empty Text, while
// text() above turns both into an empty Text.
std::optional<Text> optionalText(const flatbuffers::String* value) {
  if (value == nullptr) return std::nullopt;
  return toText(value->string_view());
}
// For the JSON fields, which the entities hold as UTF-8 bytes: nothing is converted with toText,
// and an absent field becomes an empty string.
std::string utf8(const flatbuffers::String* value) { return value == nullptr ? std::string() : value->str(); }
std::optional<std::string> optionalUtf8(const flatbuffers::String* value) {
  if (value == nullptr) return std::nullopt;
  return value->str();
}
// For numbers that may be absent from a record: a stored 0 stays 0 and is not mistaken for no
// value.
std::optional<std::int64_t> optional(flatbuffers::Optional<std::int64_t> value) {
  if (!value.has_value()) return std::nullopt;
  return *value;
}
// V stays open so that the generated vector type need not be named. An absent vector and an empty
// one both become an empty list.
template <class V>
std::vector<std::int64_t> longs(const V* values) {
  return values == nullptr ? std::vector<std::int64_t>() : std::vector<std::int64_t>(values->begin(), values->end());
}

// The generated verifier checks the whole buffer first.
template <class G>
const G* verifiedRoot(std::span<const std::uint8_t> bytes) {
  // The null argument to VerifyBuffer means that no file identifier is expected in the buffer. The
  // root returned below points into the caller's bytes, so these must outlive every use of it.
  flatbuffers::Verifier verifier(bytes.data(), bytes.size());
  EXPECT_TRUE(verifier.VerifyBuffer<G>(nullptr));
  return flatbuffers::GetRoot<G>(bytes.data());
}

// The unnamed first parameter only selects the overload: the test passes the expected entity, and
// its type decides which generated table reads the bytes. Each overload returns AnyEntity, so one
// comparison serves all kinds. The braces fill the entity by position, so the arguments must
// follow the order in which its members are declared; a new member needs its argument at the same
// place here.
AnyEntity generatedView(const HotkeyBindingEntity&, std::span<const std::uint8_t> bytes) {
  const auto* r = verifiedRoot<fixture::HotkeyBindingEntity>(bytes);
  return HotkeyBindingEntity{r->id(), r->tarvikAccountId(), text(r->actionName()), longs(r->modifierKeyIds()),
                             r->keyId(), r->isEnabled()};
}
AnyEntity generatedView(const AuthStorageEntity&, std::span<const std::uint8_t> bytes) {
  const auto* r = verifiedRoot<fixture::AuthStorageEntity>(bytes);
  return AuthStorageEntity{r->id(), text(r->key()), text(r->value())};
}
AnyEntity generatedView(const AnalyticsEventEntity&, std::span<const std::uint8_t> bytes) {
  // The timestamp is stored in milliseconds, hence localMs; the JSON stays UTF-8 while the event
  // type becomes Text.
  const auto* r = verifiedRoot<fixture::AnalyticsEventEntity>(bytes);
  return AnalyticsEventEntity{r->id(), r->tarvikAccountId(), text(r->eventType()), localMs(r->timestamp()),
                              utf8(r->propertiesJson())};
}
AnyEntity generatedView(const DareduzivSessionEntity&, std::span<const std::uint8_t> bytes) {
  const auto* r = verifiedRoot<fixture::DareduzivSessionEntity>(bytes);
  // A null from the accessor means the record has no entry for that slot. A writer whose slot
  // numbers slipped onto the retired one would show up here.
  EXPECT_EQ(r->retired6(), nullptr) << "a retired slot was written";
  return DareduzivSessionEntity{r->id(), text(r->sessionId()), r->tarvikAccountId(), text(r->transcript()),
                                localMs(r->timestamp()), r->durationMs(), r->wordCount(), utf8(r->statsJson()),
                                r->uploadPending()};
}
AnyEntity generatedView(const MacroEntity&, std::span<const std::uint8_t> bytes) {
  // Two ids are involved: objectBoxId is the row's own id, macroId a separate field of the macro.
  const auto* r = verifiedRoot<fixture::MacroEntity>(bytes);
  EXPECT_EQ(r->retired2(), nullptr) << "a retired slot was written";
  return MacroEntity{r->objectBoxId(), r->macroId(), r->tarvikAccountId(), text(r->name()), text(r->text()),
                     text(r->textType()), optionalText(r->audioTrigger()), r->isReadOnly(), r->isActive(),
                     optionalText(r->originalText()), optional(r->linkId()), optionalText(r->linkLevel()),
                     optionalText(r->triggerType()), r->replacesOrbiskMacro(), optionalUtf8(r->placeholdersJson()),
                     localMs(r->lastSyncedAt())};
}
AnyEntity generatedView(const UserProfileEntity&, std::span<const std::uint8_t> bytes) {
  const auto* r = verifiedRoot<fixture::UserProfileEntity>(bytes);
  EXPECT_EQ(r->reserved6(), nullptr) << "the reserved slot was written";
  // Three states must survive: no vector gives nullopt, an empty vector an empty list, and a
  // filled one its texts. The emplace before the loop is what keeps an empty vector from reading
  // as nullopt.
  std::optional<std::vector<Text>> ehrTypes;
  if (r->siteEhrTypes() != nullptr) {
    ehrTypes.emplace();
    for (const auto* value : *r->siteEhrTypes()) ehrTypes->push_back(text(value));
  }
  return UserProfileEntity{r->objectBoxId(), r->tarvikAccountId(), text(r->email()), optional(r->providerId()),
                           optional(r->siteId()), ehrTypes, optionalText(r->specialty()), r->userPinSet(),
                           optional(r->inactivityDuration()), optional(r->logoutDuration()),
                           optional(r->completeLogoutDuration()), optionalText(r->appLogoUrl()),
                           optionalText(r->appLogoWithTextUrl()), optionalText(r->siteSupportEmail()),
                           optionalText(r->siteSupportPhone()), optionalText(r->defaultSupportEmail()),
                           optionalText(r->defaultSupportPhone()), optionalText(r->phoneNumber()),
                           r->hasCreatedTarviks(), optionalText(r->patientConsentMessage()),
                           optional(r->tarvikCount()), r->hasCreatedTarvikInLast2Months(), localMs(r->lastSyncedAt())};
}
AnyEntity generatedView(const DictionaryEnrichmentEntity&, std::span<const std::uint8_t> bytes) {
  // Unlike the other dates, enrichedAt is stored in nanoseconds, and TimePoint::local takes
  // microseconds: a stored 1000 becomes local(1).
  const auto* r = verifiedRoot<fixture::DictionaryEnrichmentEntity>(bytes);
  return DictionaryEnrichmentEntity{r->objectBoxId(), r->tarvikAccountId(), r->entryId(), text(r->contentHash()),
                                    text(r->preferredDisplay()), text(r->sentenceStartDisplay()),
                                    text(r->casingRule()), text(r->category()), r->isAcronym(),
                                    TimePoint::local(r->enrichedAt() / 1000)};
}
AnyEntity generatedView(const UserPreferenceEntity&, std::span<const std::uint8_t> bytes) {
  const auto* r = verifiedRoot<fixture::UserPreferenceEntity>(bytes);
  return UserPreferenceEntity{r->id(), r->tarvikAccountId(), text(r->name()), utf8(r->valueJson()), r->editable(),
                              optionalText(r->reasonIfNotEditable()), r->locked(), r->hidden()};
}
AnyEntity generatedView(const TourProgressEntity&, std::span<const std::uint8_t> bytes) {
  const auto* r = verifiedRoot<fixture::TourProgressEntity>(bytes);
  return TourProgressEntity{r->id(), r->tarvikAccountId(), text(r->tourId()), r->tourVersion(), text(r->status())};
}
AnyEntity generatedView(const OnboardingMilestoneEntity&, std::span<const std::uint8_t> bytes) {
  const auto* r = verifiedRoot<fixture::OnboardingMilestoneEntity>(bytes);
  return OnboardingMilestoneEntity{r->id(), r->tarvikAccountId(), text(r->key()), r->value()};
}

// The golden value's own type selects the binding that reads its fixture, so a new entry in
// goldenRecords() is covered without a change here.
TEST(RecordFormat, GoldenRecordsReadIntoTheExpectedValues) {
  for (const GoldenRecord& golden : goldenRecords()) {
    const std::vector<std::uint8_t> bytes = fixtureBytes(golden.fixture);
    std::visit(
        [&](const auto& expected) {
          using T = std::decay_t<decltype(expected)>;
          EXPECT_TRUE(definition().binding<T>().readRecord(bytes) == expected) << golden.fixture;
        },
        golden.expected);
  }
}

// Reading back with our own reader alone would miss a slot number that is wrong in the model,
// since writer and reader would agree on the mistake. The generated reader takes its slots from
// the schema and so catches it.
TEST(RecordFormat, OurRecordsReadBackThroughTheGeneratedReaderAndOurs) {
  for (const GoldenRecord& golden : goldenRecords()) {
    std::visit(
        [&](const auto& expected) {
          using T = std::decay_t<decltype(expected)>;
          const std::vector<std::uint8_t> bytes = written(expected);
          EXPECT_TRUE(generatedView(expected, bytes) == AnyEntity(expected)) << golden.fixture;
          EXPECT_TRUE(definition().binding<T>().readRecord(bytes) == expected) << golden.fixture;
        },
        golden.expected);
  }
}

// Each case must end in RecordFormatError, whatever part of the record is broken; another
// exception type fails the test as well.
TEST(RecordFormat, UnreadableRecordsFailTheReadWithoutTouchingTheirContent) {
  std::vector<std::uint8_t> truncated = fixtureBytes("hotkey");
  truncated.resize(12);
  std::vector<std::uint8_t> rootPastTheEnd = fixtureBytes("hotkey");
  // A record begins with a four-byte little-endian offset to its root table. Setting the two low
  // bytes to f0 and ff makes that offset at least 65520, far past the end of this small record.
  rootPastTheEnd[0] = 0xf0;
  rootPastTheEnd[1] = 0xff;
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"a transcript that is not UTF-8", fixtureBytes("session_not_utf8")},
      {"a date beyond the readable range", fixtureBytes("session_date_out_of_range")},
      {"a truncated record", truncated},
      {"a root offset past the end", rootPastTheEnd},
      {"no record at all", {}},
      {"text instead of a record", {'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'c', 'o', 'r', 'd'}},
  };
  // All cases go through the session binding, also the two made from a hotkey record, because
  // their damage lies in the structure and not in a field. In the text case the letters "not "
  // would be read as a root offset of 544501614 in a buffer of 12 bytes.
  for (const auto& c : cases) {
    EXPECT_THROW(definition().binding<DareduzivSessionEntity>().readRecord(c.bytes), RecordFormatError) << c.name;
  }
}

// Plain integer division truncates toward zero and would store -1 microseconds as 0 and -1001 as
// -1. The expected values are -1 and -2, so dates before the epoch round the same way as later
// ones, where 1999 gives 1.
TEST(RecordFormat, MillisecondDatesRoundTowardNegativeInfinity) {
  const struct {
    std::int64_t micros;
    std::int64_t storedMs;
  } cases[] = {{-1, -1}, {1999, 1}, {-1000, -1}, {-1001, -2}, {0, 0}, {1000, 1}};
  for (const auto& c : cases) {
    const auto bytes = written(AnalyticsEventEntity{.timestamp = TimePoint::local(c.micros)});
    // The stored number is read with the generated accessor, so a conversion in our own reader
    // cannot hide a wrong rounding.
    EXPECT_EQ(flatbuffers::GetRoot<fixture::AnalyticsEventEntity>(bytes.data())->timestamp(), c.storedMs) << c.micros;
  }
}

TEST(RecordFormat, NanosecondDatesKeepMicrosecondsAndRefuseWhatDoesNotFit) {
  const auto bytes = written(DictionaryEnrichmentEntity{.enrichedAt = TimePoint::local(1)});
  EXPECT_EQ(flatbuffers::GetRoot<fixture::DictionaryEnrichmentEntity>(bytes.data())->enrichedAt(), 1000);
  // A signed 64-bit count of nanoseconds ends near 9.22e18. These microseconds times 1000 give
  // 9.3e18 in either direction, so the write must throw instead of wrapping around to another
  // date.
  for (const std::int64_t micros : {std::int64_t{9'300'000'000'000'000}, std::int64_t{-9'300'000'000'000'000}}) {
    // A new builder for each value, since a write that throws may leave its builder half filled.
    flatbuffers::FlatBufferBuilder builder;
    EXPECT_THROW(definition().binding<DictionaryEnrichmentEntity>().writeRecord(
                     DictionaryEnrichmentEntity{.enrichedAt = TimePoint::local(micros)}, builder),
                 std::range_error);
  }
}

// The id and the account id are set but must not appear in the JSON. The comparison is on the
// exact text, so a changed key order or an added space fails too.
TEST(RecordFormat, HotkeyJsonHoldsTheFourBindingKeysInOrder) {
  const HotkeyBindingEntity binding{.id = 3, .tarvikAccountId = 41, .actionName = U"toggle",
                                    .modifierKeyIds = {17}, .keyId = 65, .isEnabled = true};
  EXPECT_EQ(binding.toJson(), R"({"actionName":"toggle","modifierKeyIds":[17],"keyId":65,"isEnabled":true})");
}

}  // namespace
}  // namespace app::test

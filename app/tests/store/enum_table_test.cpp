// The enumeration tables: text forms, lookup by member name, declaration
// order where the module iterates, and the wire texts with their fallbacks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <boost/mp11/algorithm.hpp>

#include "app/tests/store/all_enums.h"

namespace app {
namespace {

// Walks the type list at compile time and each table's members at run time, so an enum added to
// AllEnums is covered here without a new test. Two sets catch repeats: enumNames across the
// tables, seen within one table.
TEST(EnumTableTest, EveryMemberOfEveryTableHasItsTextFormAndIsFoundByItsName) {
  std::set<std::string> enumNames;
  std::size_t members = 0;
  // mp_for_each passes a value-initialized object of each list element. Turning each E into E*
  // makes that object a null pointer, which serves only as a type tag and is never dereferenced;
  // decltype(tag) gives E back inside the lambda.
  boost::mp11::mp_for_each<boost::mp11::mp_transform<std::add_pointer_t, test::AllEnums>>([&](auto* tag) {
    using E = std::remove_pointer_t<decltype(tag)>;
    const std::string name(enumTypeName(E{}));
    EXPECT_TRUE(enumNames.insert(name).second) << "two tables named " << name;
    // The set holds views, not copies, so the texts that memberName returns must stay alive until
    // the inner loop ends.
    std::set<std::string_view> seen;
    for (E member : allMembers<E>()) {
      ++members;
      const std::string_view memberText = memberName(member);
      // A trailing underscore belongs to the C++ spelling only, as in delete_, and must not leak
      // into the text.
      EXPECT_FALSE(memberText.empty() || memberText.ends_with('_')) << name << " member " << memberText;
      EXPECT_TRUE(seen.insert(memberText).second) << name << " repeats " << memberText;
      EXPECT_EQ(textForm(member), name + "." + std::string(memberText));
      // The lookup gives an optional, and an empty optional never equals a member, so a name that
      // isn't found fails here without being dereferenced.
      EXPECT_EQ(memberByName<E>(memberText), member) << textForm(member);
    }
    EXPECT_FALSE(memberByName<E>("noSuchMember").has_value()) << name;
    // A value past the members (an unchecked cast) has no name.
    EXPECT_TRUE(memberName(static_cast<E>(allMembers<E>().size())).empty()) << name;
  });
  // Equal sizes show that the loop reached every listed enum and that each one added a name of its
  // own.
  EXPECT_EQ(enumNames.size(), boost::mp11::mp_size<test::AllEnums>::value);
  // An empty list would pass the check above as 0 == 0, but fails here as 0 > 0. Tables whose
  // allMembers came back empty would fail here too.
  EXPECT_GT(members, enumNames.size());
}

// The actual text is owned, while the expected one points to a literal; EXPECT_EQ compares the two
// by content.
struct TextFormCase {
  std::string actual;
  const char* expected;
};

// Covers two ways in which text and C++ name differ. Some type names gain a leading underscore in
// the text, so AppLoggerLevel prints as _AppLoggerLevel. Members named after a C++ keyword carry a
// trailing underscore in the code, which the text drops, so delete_ prints as delete.
TEST(EnumTableTest, NamesTheCodeCannotSpellAsIdentifiersKeepTheirTextForms) {
  const TextFormCase cases[] = {
      {textForm(RecoveryLogTiming::beforeRetry), "RecoveryLogTiming.beforeRetry"},
      {textForm(AppLoggerLevel::debug), "_AppLoggerLevel.debug"},
      {textForm(EntryKind::header), "_EntryKind.header"},
      {textForm(PunctuationDecisionAction::skip), "_PunctuationDecisionAction.skip"},
      {textForm(ApplyResponseOutcome::deferred), "_ApplyResponseOutcome.deferred"},
      {textForm(WordDiffKind::delete_), "WordDiffKind.delete"},
      {textForm(DiagnosticCheckGroup::delete_), "DiagnosticCheckGroup.delete"},
      {textForm(CaretRestoreMode::auto_), "CaretRestoreMode.auto"},
  };
  for (const TextFormCase& c : cases) EXPECT_EQ(c.actual, c.expected);
  // Lookup goes by the text name as well: the key is "delete", not the C++ spelling "delete_".
  EXPECT_EQ(memberByName<WordDiffKind>("delete"), WordDiffKind::delete_);
}

TEST(EnumTableTest, MembersTheModuleIteratesKeepTheirListedOrder) {
  // begin() and end() come from two separate calls, so allMembers must expose the same storage
  // each time. If it returned a fresh container by value, the two iterators would belong to
  // different objects.
  const std::vector<AlertType> alerts(allMembers<AlertType>().begin(), allMembers<AlertType>().end());
  // Vector equality depends on order, so moving a member in the table fails here even when the set
  // of members stays the same.
  EXPECT_EQ(alerts, (std::vector{AlertType::danger, AlertType::warning, AlertType::success, AlertType::info}));
  const std::vector<DiagnosticProfile> profiles(allMembers<DiagnosticProfile>().begin(),
                                                allMembers<DiagnosticProfile>().end());
  EXPECT_EQ(profiles, (std::vector{DiagnosticProfile::local, DiagnosticProfile::localMeditech,
                                   DiagnosticProfile::citrix, DiagnosticProfile::citrixMeditech}));
  EXPECT_EQ(memberName(allMembers<HotkeyAction>().back()), "previousField");
  // These two enums have to stay in step: a member added to one needs a member of the same name at
  // the same index in the other.
  EXPECT_EQ(allMembers<UpdateReasonCode>().size(), allMembers<DesktopUpdateReasonCodeDto>().size());
  for (std::size_t i = 0; i < allMembers<UpdateReasonCode>().size(); ++i) {
    EXPECT_EQ(memberName(allMembers<UpdateReasonCode>()[i]), memberName(allMembers<DesktopUpdateReasonCodeDto>()[i]));
  }
}

template <class E>
struct WireCase {
  const char* text;
  // Optional because some enums have no fallback and decode an unlisted text to nothing. A plain
  // enum member converts to it, so the case lists can name members directly.
  std::optional<E> expected;
};

// Callers must spell out E, since nested braces give the compiler nothing to deduce it from.
template <class E>
void expectDecodes(std::initializer_list<WireCase<E>> cases) {
  for (const WireCase<E>& c : cases) {
    // A failure in any enum is reported at this same line, so the message has to name the enum and
    // the input text.
    EXPECT_EQ(decodeWire<E>(c.text), c.expected) << enumTypeName(E{}) << " from \"" << c.text << "\"";
  }
}

// Matching rules differ by enum. Some accept other letter cases ("Deleted", "OpenAI"), while
// others need the exact text ("DELETE_SPACE" and "Positive" fall back). A change to the shared
// decoder has to keep both behaviours.
TEST(EnumWireTest, UnlistedTextsDecodeToTheFallbackAndWithoutOneToNothing) {
  expectDecodes<SttUpstreamState>({{"connected", SttUpstreamState::connected},
                                   {"reconnecting", SttUpstreamState::reconnecting},
                                   {"failover", SttUpstreamState::unknown},
                                   {"", SttUpstreamState::unknown}});
  // The member's C++ name is not a wire text here: "shortPause" is unlisted and lands on the
  // fallback, speaking.
  expectDecodes<EnginePauseState>({{"short_pause", EnginePauseState::shortPause},
                                   {"hard_pause", EnginePauseState::hardPause},
                                   {"shortPause", EnginePauseState::speaking}});
  expectDecodes<EnginePrefixAction>({{"delete_space", EnginePrefixAction::deleteSpace},
                                     {"join_previous", EnginePrefixAction::joinPrevious},
                                     {"DELETE_SPACE", EnginePrefixAction::keepSpace},
                                     {"glue", EnginePrefixAction::keepSpace}});
  // In this enum the wire texts are spelled like the member names, in camel case.
  expectDecodes<HIDButtonAction>({{"pressHold", HIDButtonAction::pressHold},
                                  {"tabKey", HIDButtonAction::tabKey},
                                  {"fireMissiles", HIDButtonAction::unknown}});
  // Wire text and member name can be unrelated: ATHENA_ONE gives athena, while "athena" itself is
  // unsupported. A member can also have more than one text: MEDITECH is read as meditechExpanse,
  // although the writer test below expects MEDITECH_EXPANSE.
  expectDecodes<SiteEhr>({{"ATHENA_ONE", SiteEhr::athena},
                          {"MEDITECH", SiteEhr::meditechExpanse},
                          {"E_CLINICAL_WORKS", SiteEhr::eClinicalWorks},
                          {"athena", SiteEhr::unsupported},
                          {"EPIC", SiteEhr::unsupported}});
  // The fallback is an ordinary member, active, so after decoding an unlisted status can't be told
  // from a real active one.
  expectDecodes<ChatStatus>({{"Deleted", ChatStatus::deleted},
                             {"TEMPORARY", ChatStatus::temporary},
                             {"archived", ChatStatus::active}});
  expectDecodes<MessageStatus>({{"STREAMING", MessageStatus::streaming},
                                {"sent", MessageStatus::complete}});
  expectDecodes<ToolStateStatus>({{"done", ToolStateStatus::done}, {"running", ToolStateStatus::loading}});
  expectDecodes<AssistantMessageRole>({{"user", AssistantMessageRole::user},
                                       {"system", AssistantMessageRole::assistant}});
  expectDecodes<AssistantSupportedModel>({{"OpenAI", AssistantSupportedModel::openai},
                                          {"gemini", AssistantSupportedModel::claude}});
  // Here none and unknown are separate results: an unlisted strategy must not be taken for the
  // absence of one.
  expectDecodes<SelectionByTextStrategy>({{"", SelectionByTextStrategy::none},
                                          {"none", SelectionByTextStrategy::none},
                                          {"win32_edit", SelectionByTextStrategy::win32Edit},
                                          {"word_window_marker", SelectionByTextStrategy::wordWindowMarker},
                                          {"telepathy", SelectionByTextStrategy::unknown}});
  // Case matters for this enum, so the lower-case form of a listed action decodes to unknown.
  expectDecodes<DesktopUpdateActionDto>({{"OPTIONAL_UPDATE", DesktopUpdateActionDto::optionalUpdate},
                                         {"unknown", DesktopUpdateActionDto::unknown},
                                         {"optional_update", DesktopUpdateActionDto::unknown}});
  expectDecodes<DesktopUpdateReasonCodeDto>(
      {{"BELOW_SOFT_MINIMUM_PAST_GRACE", DesktopUpdateReasonCodeDto::belowSoftMinimumPastGrace},
       {"SOMETHING_NEW", DesktopUpdateReasonCodeDto::unknown}});
  expectDecodes<ServiceOutageSeverity>({{"MAJOR", ServiceOutageSeverity::major},
                                        {"Celebration", ServiceOutageSeverity::celebration},
                                        {"apocalyptic", ServiceOutageSeverity::unknown}});
  // An unlisted environment becomes staging, neither production nor local.
  expectDecodes<Environment>({{"production", Environment::production},
                              {"LOCAL", Environment::local},
                              {"dev", Environment::staging}});
  expectDecodes<AccountSettingsTab>({{"advanced", AccountSettingsTab::advanced},
                                     {"billing", AccountSettingsTab::profile}});
  // The fallback is negative, so a sentiment in the wrong letter case is never counted as
  // positive.
  expectDecodes<DareduzivSentiment>({{"positive", DareduzivSentiment::positive},
                                     {"Positive", DareduzivSentiment::negative},
                                     {"meh", DareduzivSentiment::negative}});
  expectDecodes<EngineExitClass>({{"nativeCrash", EngineExitClass::nativeCrash},
                                  {"native_crash", EngineExitClass::unknown}});
  // No fallback: an unlisted text is nothing, never a guess.
  expectDecodes<HotkeyAction>({{"press_and_hold", HotkeyAction::pressAndHold},
                               {"pressAndHold", std::nullopt},
                               {"", std::nullopt}});
  expectDecodes<UpdaterStage>({{"needsUserDownload", UpdaterStage::needsUserDownload},
                               {"rebooting", std::nullopt}});
  // The whole text has to match; a leading part such as "warm" is not enough.
  expectDecodes<EditObservationMode>({{"warm_heartbeat", EditObservationMode::warmHeartbeat},
                                      {"warm", std::nullopt}});
  expectDecodes<DiagnosticProfile>({{"citrix_meditech", DiagnosticProfile::citrixMeditech},
                                    {"citrixMeditech", std::nullopt}});
  expectDecodes<MicStartTriggers>({{"press_hold", MicStartTriggers::pressHold}, {"hold", std::nullopt}});
}

// Reading may accept several texts for a member, but writing yields exactly one. Changing the
// order of a member's listed texts can therefore change what is sent, even though reading still
// works.
TEST(EnumWireTest, WritersUseTheFirstListedTextOrTheMemberName) {
  EXPECT_EQ(wireText(DesktopUpdateActionDto::managedUpdateRequired), "MANAGED_UPDATE_REQUIRED");
  // Lower case among upper-case actions: this is the member name itself.
  EXPECT_EQ(wireText(DesktopUpdateActionDto::unknown), "unknown");
  EXPECT_EQ(wireText(SiteEhr::meditechExpanse), "MEDITECH_EXPANSE");
  EXPECT_EQ(wireText(Environment::staging), "STAGING");
  EXPECT_EQ(wireText(HotkeyAction::undoEdit), "undo_edit");
  EXPECT_EQ(wireText(EditObservationEndReason::scratchpadTransferred), "scratchpad_transferred");
  EXPECT_EQ(wireText(EnginePrefixAction::keepSpace), "keep_space");
  EXPECT_EQ(wireText(UpdaterServiceDecision::downgradeRefused), "downgradeRefused");
  // Written in upper case, while the decoding test above reads "user" in lower case.
  EXPECT_EQ(wireText(AssistantMessageRole::user), "USER");
  EXPECT_EQ(wireText(DiagnosticProfile::localMeditech), "local_meditech");
}

}  // namespace
}  // namespace app

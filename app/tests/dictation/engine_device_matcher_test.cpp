/*
 * Checks how a chosen microphone is matched to one of the devices the dictation engine reports.
 * The matcher tries the stored engine reference, then the Windows endpoint id, then the normalised
 * name and at last the share of common words, and the table walks through these stages in that
 * order. A stage that finds several equal candidates ends in an ambiguous result with its own
 * message instead of a guess. The name normalisation has a table of its own, since the name stage
 * rests on it.
 */
#include "app/dictation/engine_device_matcher.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/microphone_values.h"

namespace app {
namespace {

using Kind = EngineDeviceResolutionKind;
// The defaults give a device with no endpoint id and no match key, so a row that leaves them out
// can match by reference, name or words alone.
EngineAudioDevice device(Text id, Text name, Text hostApi = U"MME", Text endpoint = {}, Text matchKey = {}) {
  return test::engineAudioDevice(std::move(id), std::move(name), std::move(hostApi), std::move(endpoint),
                                 std::move(matchKey));
}
const auto preference = [](Text localId, Text label, Text engineRef = {}) {
  return test::micPreference(std::move(localId), std::move(label), std::move(engineRef));
};

// A number and dash directly after the bracket are dropped, with one digit or more and with or
// without spaces: "(2- USB" and "(12 -   Desk" both lose them. The dash in "(Pro-X)" stays because
// no number leads it. Case is folded, and tabs, newlines and runs of spaces become one space.
TEST(NormalizeMicNameTest, Table) {
  const std::array<std::pair<std::u32string, std::u32string>, 5> rows{{
      {U"  Headset (2- USB  Audio) ", U"headset (usb audio)"},
      {U"Mic (12 -   Desk)", U"mic (desk)"},
      {U"Mic (Pro-X)", U"mic (pro-x)"},
      {U"Line\tIn\n2", U"line in 2"},
      {U"", U""},
  }};
  for (const auto& [name, normalised] : rows) EXPECT_EQ(normalizeMicName(name), normalised) << toUtf8(name);
}

struct MatchCase {
  const char* name;
  std::vector<EngineAudioDevice> devices;
  std::optional<LocalInputDevice> local;
  SelectedMicrophonePreference preference;
  Kind kind;
  // The chosen device's id, empty when none is chosen.
  std::u32string deviceId;
  std::string message;
};

// Builds a label from the first `count` words, leaving out the one at index `skip`. words(7, 6)
// gives the first six words, so it shares six of the seven in words(7). The count must not exceed
// the eight words of the array.
std::u32string words(int count, int skip = -1) {
  static const std::array<std::u32string, 8> kWords{U"alpha", U"bravo", U"charlie", U"delta",
                                                    U"echo",  U"foxtrot", U"golf",  U"hotel"};
  std::u32string text;
  for (int i = 0; i < count; ++i) {
    if (i == skip) continue;
    if (!text.empty()) text += U' ';
    text += kWords[static_cast<std::size_t>(i)];
  }
  return text;
}

TEST(EngineDeviceMatcherTest, Table) {
  // The local device's label is used ahead of the label in the preference: the match key row finds
  // "usb headset" although the preference says "Old label".
  const LocalInputDevice usb({.id = U"{usb}", .label = U"USB Headset"});
  // The word rows fix the limits of the last stage. Three of four words (0.75) is accepted and two
  // of three (about 0.67) is not. The best device must also lead the next one: 7/7 against 6/7 is
  // a lead of about 0.14 and stays ambiguous, while 6/6 against 5/6 leads by about 0.17 and wins.
  // The added " x" keeps the full-word device from equalling the label, which the name stage would
  // otherwise take first.
  const std::vector<MatchCase> cases{
      {"no engine devices", {}, usb, preference(U"{usb}", U"USB Headset", U"7"), Kind::notFound, U"",
       "The dictation engine reported no audio devices."},
      {"stored reference", {device(U"3", U"Other"), device(U"7", U"Something else")}, usb,
       preference(U"{usb}", U"USB Headset", U" 7 "), Kind::storedEngineRef, U"7", ""},
      {"stored reference on two interfaces prefers the shared-mode one",
       {device(U"7", U"A", U"MME"), device(U"7", U"A", U"Windows WASAPI")}, usb,
       preference(U"{usb}", U"USB Headset", U"7"), Kind::storedEngineRef, U"7", ""},
      {"stored reference on two shared-mode devices",
       {device(U"7", U"A", U"Windows WASAPI"), device(U"7", U"B", U"wasapi")}, usb,
       preference(U"{usb}", U"USB Headset", U"7"), Kind::ambiguous, U"",
       "Stored engine microphone reference matched multiple engine devices."},
      {"stale reference falls to the endpoint id",
       {device(U"3", U"Other"), device(U"4", U"Renamed", U"MME", U"{usb}")}, usb,
       preference(U"{usb}", U"USB Headset", U"9"), Kind::windowsEndpointId, U"4", ""},
      {"endpoint id on two devices",
       {device(U"3", U"X", U"MME", U"{usb}"), device(U"4", U"Y", U"DirectSound", U"{usb}")}, usb,
       preference(U"{usb}", U"USB Headset"), Kind::ambiguous, U"", "Windows endpoint ID matched multiple engine devices."},
      {"no label anywhere", {device(U"3", U"Other")}, std::nullopt, preference(U"{gone}", U"  "), Kind::notFound, U"",
       "The selected microphone does not have a usable label."},
      {"canonical name over the match key",
       {device(U"3", U"Mic 1 (Realtek)", U"MME", U"", U"usb headset"), device(U"4", U"USB Headset 2")}, usb,
       preference(U"{other}", U"Old label"), Kind::canonicalName, U"3", ""},
      {"canonical name drops the numbering",
       {device(U"3", U"Headset (USB Audio)"), device(U"4", U"Speakers")},
       LocalInputDevice({.id = U"{h}", .label = U"Headset (2- USB Audio)"}), preference(U"{h}", U""),
       Kind::canonicalName, U"3", ""},
      {"the preference's label without a local device", {device(U"3", U"Desk Mic")}, std::nullopt,
       preference(U"{gone}", U"desk mic"), Kind::canonicalName, U"3", ""},
      {"one name on two interfaces prefers the shared-mode one",
       {device(U"3", U"Desk Mic", U"MME"), device(U"4", U"Desk Mic", U"Windows WASAPI")}, std::nullopt,
       preference(U"{gone}", U"Desk Mic"), Kind::canonicalName, U"4", ""},
      {"two devices of one name", {device(U"3", U"Desk Mic"), device(U"4", U"Desk  Mic")}, std::nullopt,
       preference(U"{gone}", U"Desk Mic"), Kind::ambiguous, U"",
       "Multiple engine devices share the same microphone name."},
      {"a label without words", {device(U"3", U"Desk Mic")}, std::nullopt, preference(U"{gone}", U"ab 12"),
       Kind::notFound, U"", "Could not derive a stable engine device match for \"ab 12\"."},
      {"no shared word", {device(U"3", U"Desk Mic"), device(U"4", U"a b")}, std::nullopt,
       preference(U"{gone}", U"Jabra Evolve"), Kind::notFound, U"",
       "Could not find an engine device matching \"Jabra Evolve\". Re-select the microphone."},
      {"three of four words is enough", {device(U"3", U"alpha bravo charlie"), device(U"4", U"alpha")}, std::nullopt,
       preference(U"{gone}", words(4)), Kind::tokenHeuristic, U"3", ""},
      {"two of three words is not",
       {device(U"3", U"alpha bravo")}, std::nullopt, preference(U"{gone}", words(3)), Kind::notFound, U"",
       "Could not confidently match \"alpha bravo charlie\" to an engine device."},
      {"a lead of one word in seven is too small",
       {device(U"3", words(7) + U" x"), device(U"4", words(7, 6))}, std::nullopt, preference(U"{gone}", words(7)),
       Kind::ambiguous, U"",
       "Multiple engine devices look similar to \"alpha bravo charlie delta echo foxtrot golf\". Re-select the "
       "microphone."},
      {"a lead of one word in six is enough", {device(U"3", words(6, 5)), device(U"4", words(6) + U" x")},
       std::nullopt, preference(U"{gone}", words(6)), Kind::tokenHeuristic, U"4", ""},
  };
  const EngineDeviceMatcher matcher;
  // Kind, device and message are compared together, because several rows share a kind and differ
  // in the message alone. Kind::notFound, for instance, covers an empty device list, an unusable
  // label and a weak match.
  for (const auto& row : cases) {
    const auto result = matcher.match(row.devices, row.local, row.preference);
    EXPECT_EQ(result->kind, row.kind) << row.name;
    EXPECT_EQ(result->device ? (*result->device)->deviceId : U"", row.deviceId) << row.name;
    EXPECT_EQ(toUtf8(result->message), row.message) << row.name;
  }
}

}  // namespace
}  // namespace app

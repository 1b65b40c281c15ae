#include "runner/ehr/remote_session/remote_bridge_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json.h"

namespace {

using namespace runner::ehr;

TEST(RemoteBridgeProtocolTest, FrameLengthsOutsideOneByteToOneMebibyteAreRefused) {
  struct Case {
    std::uint32_t length;
    bool accepted;
  };
  for (const Case& c : {Case{1048576, true}, Case{1, true}, Case{1048577, false}, Case{0, false},
                        Case{0xFFFFFFFFu, false}}) {
    EXPECT_EQ(IsAcceptedFrameLength(c.length), c.accepted) << c.length;
  }
  const std::string frame = EncodeBridgeFrame(std::string(0x010203, 'x'));
  ASSERT_EQ(frame.size(), 4u + 0x010203);
  EXPECT_EQ(DecodeFrameLength(reinterpret_cast<const unsigned char*>(frame.data())), 0x010203u);
  EXPECT_EQ(frame.substr(0, 4), std::string("\x03\x02\x01\x00", 4));
}

// Exactly five characters are escaped in a request's text; every other
// byte, a control character or a byte of a multi-byte character, is copied.
TEST(RemoteBridgeProtocolTest, TextEscapesExactlyFiveCharacters) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"a\tb", "a\\tb"},
      {"line\nnext", "line\\nnext"},
      {"cr\rhere", "cr\\rhere"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"back\\slash", "back\\\\slash"},
      {"form\ffeed", "form\ffeed"},
      {std::string("one\x01two", 7), std::string("one\x01two", 7)},
      {"del\x7f", "del\x7f"},
      {"caf\xc3\xa9 \xe2\x80\x94", "caf\xc3\xa9 \xe2\x80\x94"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommitTextRequest(c.text), "{\"type\":\"COMMIT_TEXT\",\"text\":\"" + c.escaped + "\",\"id\":\"1\"}");
    EXPECT_EQ(MeditechControlRequest("MEDITECH_READ", c.text),
              "{\"type\":\"MEDITECH_READ\",\"controlId\":\"" + c.escaped + "\",\"id\":\"1\"}");
  }
}

TEST(RemoteBridgeProtocolTest, RequestTexts) {
  struct Case {
    std::string built;
    std::string expected;
  };
  const Case cases[] = {
      {PingRequest(), "{\"type\":\"PING\",\"id\":\"1\"}"},
      {FocusInfoRequest(500, 500),
       "{\"type\":\"GET_FOCUS_INFO\",\"id\":\"1\",\"windowBeforeChars\":500,\"windowAfterChars\":500}"},
      // The window only with both counts above 0.
      {FocusInfoRequest(200, 0), "{\"type\":\"GET_FOCUS_INFO\",\"id\":\"1\"}"},
      {FocusInfoRequest(0, 200), "{\"type\":\"GET_FOCUS_INFO\",\"id\":\"1\"}"},
      {FocusInfoRequest(-1, 5), "{\"type\":\"GET_FOCUS_INFO\",\"id\":\"1\"}"},
      {ConnectionProbeRequest(), "{\"type\":\"GET_FOCUS_INFO\",\"id\":\"conn\"}"},
      {SetSelectionRequest(3, -7), "{\"type\":\"SET_SELECTION\",\"start\":3,\"end\":-7,\"id\":\"1\"}"},
      {SimulateKeyRequest(9, false, true, false, 1),
       "{\"type\":\"SIMULATE_KEY\",\"vk\":9,\"ctrl\":false,\"shift\":true,\"alt\":false,\"count\":1,\"id\":\"1\"}"},
      {TabNavigateRequest(false), "{\"type\":\"TAB_NAVIGATE\",\"direction\":\"previous\",\"id\":\"1\"}"},
      {InsertMacroRequest("x"), "{\"type\":\"INSERT_MACRO\",\"text\":\"x\",\"id\":\"1\"}"},
      {MeditechPlainRequest("MEDITECH_INITIALIZE"), "{\"type\":\"MEDITECH_INITIALIZE\",\"id\":\"1\"}"},
      {MeditechControlRequest("MEDITECH_READ", ""), "{\"type\":\"MEDITECH_READ\",\"controlId\":\"\",\"id\":\"1\"}"},
      {MeditechSetRangeRequest("c\"1", 5, 2),
       "{\"type\":\"MEDITECH_SET_RANGE\",\"controlId\":\"c\\\"1\",\"point\":5,\"extent\":2,\"id\":\"1\"}"},
      {MeditechWriteRequest("c1", 0, 3, "a\tb"),
       "{\"type\":\"MEDITECH_WRITE\",\"controlId\":\"c1\",\"point\":0,\"extent\":3,\"text\":\"a\\tb\",\"id\":\"1\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(RemoteBridgeProtocolTest, RepliesAreRecognisedByTheirCompactTypeText) {
  struct Case {
    const char* body;
    const char* awaited;
    BridgeMessageKind kind;
  };
  const Case cases[] = {
      {"{\"type\":\"RESULT\",\"ok\":true}", "RESULT", BridgeMessageKind::Awaited},
      {"{\"type\":\"PONG\"}", "RESULT", BridgeMessageKind::Unexpected},
      {"{\"type\" : \"PONG\"}", "PONG", BridgeMessageKind::Unexpected},
      {"{\"type\":\"READY\",\"version\":\"2\"}", "RESULT", BridgeMessageKind::Ready},
      {"{\"type\":\"DIAG\"}", "FOCUS_INFO", BridgeMessageKind::Diagnostic},
      {"{\"type\":\"MEDITECH_FOCUS\"}", "RESULT", BridgeMessageKind::MeditechEvent},
      {"{\"type\":\"MEDITECH_CONNECTION\"}", "RESULT", BridgeMessageKind::MeditechEvent},
      // A type text inside a string has its quotes escaped: never matched.
      {"{\"type\":\"FOCUS_INFO\",\"text\":\"{\\\"type\\\":\\\"READY\\\"}\"}", "FOCUS_INFO",
       BridgeMessageKind::Awaited},
      {"{\"type\":\"PONG\",\"text\":\"\\\"type\\\":\\\"RESULT\\\"\"}", "RESULT", BridgeMessageKind::Unexpected},
      {"not json", "RESULT", BridgeMessageKind::Unexpected},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyBridgeMessage(c.body, c.awaited), c.kind) << c.body;
}

// RESULT's success is textual; MEDITECH_RESULT's "ok" is parsed.
TEST(RemoteBridgeProtocolTest, OkIsTextualForResultAndParsedForMeditech) {
  EXPECT_TRUE(IsResultOk("{\"type\":\"RESULT\",\"ok\":true}"));
  EXPECT_FALSE(IsResultOk("{\"type\":\"RESULT\",\"ok\": true}"));
  EXPECT_FALSE(IsResultOk("{\"type\":\"RESULT\",\"ok\":false}"));
  const auto spaced = ParseBridgeObject("{\"type\":\"MEDITECH_RESULT\",\"ok\": true}");
  ASSERT_TRUE(spaced);
  EXPECT_TRUE(ReadBridgeBool(*spaced, "ok"));
}

TEST(RemoteBridgeProtocolTest, FocusInfoMembersFollowTheReadingRules) {
  struct Case {
    const char* body;
    CitrixFocusInfo expected;
  };
  CitrixFocusInfo full;
  full.text = "abc";
  full.caretPosition = 2;
  full.selectionStart = 1;
  full.selectionEnd = 3;
  full.hasFocus = true;
  full.isTextWindowed = true;
  full.textSliceStartOffset = 40;
  full.textWindowClippedEnd = true;
  CitrixFocusInfo capital_focus;
  capital_focus.hasFocus = true;
  CitrixFocusInfo truncated;
  truncated.caretPosition = 3;
  truncated.selectionEnd = 2147483647;
  const Case cases[] = {
      {"{\"text\":\"abc\",\"caretPosition\":2,\"selectionStart\":1,\"selectionEnd\":3,\"hasFocus\":true,"
       "\"isTextWindowed\":true,\"textSliceStartOffset\":40,\"textWindowClippedStart\":false,"
       "\"textWindowClippedEnd\":true}",
       full},
      // No caret: 0. The windowing members by their exact names only; the
      // others in any case.
      {"{\"HasFocus\":true,\"IsTextWindowed\":true,\"TextSliceStartOffset\":9}", capital_focus},
      {"{\"text\":5,\"caretPosition\":3.9,\"selectionEnd\":1e12,\"hasFocus\":1}", truncated},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseBridgeObject(c.body);
    ASSERT_TRUE(parsed) << c.body;
    EXPECT_EQ(ReadFocusInfo(*parsed), c.expected) << c.body;
  }
}

TEST(RemoteBridgeProtocolTest, DiagnosticIntegersOnlyWhenNumbers) {
  const auto with = ParseBridgeObject("{\"type\":\"DIAG\",\"severity\":\"warn\",\"winError\":5,\"dropped\":2.5}");
  const auto as_text = ParseBridgeObject("{\"type\":\"DIAG\",\"code\":\"x\",\"winError\":\"5\"}");
  ASSERT_TRUE(with && as_text);
  const BridgeDiagnostic numbers = ReadBridgeDiagnostic(*with);
  EXPECT_EQ(numbers.severity, "warn");
  EXPECT_EQ(numbers.winError, 5);
  EXPECT_EQ(numbers.dropped, 2);
  const BridgeDiagnostic text = ReadBridgeDiagnostic(*as_text);
  EXPECT_EQ(text.code, "x");
  EXPECT_FALSE(text.winError.has_value());
  EXPECT_FALSE(text.dropped.has_value());
}

}  // namespace

// The streamed reply's chunk handler over scripted body reads: framing,
// the JSON chunk rules, the last event id, the "[DONE]" marker, bare
// objects with braces and quotes in their strings, characters split
// between reads, a stream cut at every byte, and the reads that end a
// reply as a stream error (error chunks framed and bare, text that is not
// UTF-8, an endless block).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/account/assistant/assistant_stream_parser.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "base/json.h"

namespace app::test {
namespace {

// "event|data" of every event, "DONE" for the marker, "FAULT <text>" for
// the failure, over the reads given.
std::vector<std::string> outcome(AssistantStreamParser& parser, const std::vector<std::string>& reads) {
  // A read that gives nothing adds no line, so a case's list shows only what came out and in which
  // order, not which read brought it.
  std::vector<std::string> lines;
  for (const std::string& read : reads) {
    StreamRead got = parser.feed(read);
    for (const SSEEvent& event : got.events) {
      // A nameless event is written as "-", so "-|next" means the parser set no event name at all,
      // not that it gave some default one.
      std::string line = event->event ? toUtf8(*event->event) : std::string("-");
      line += "|" + toUtf8(event->data);
      // Retry and id are added only when the event has them. An id or retry that a case does not
      // expect therefore makes its line differ instead of going unseen.
      if (event->retry) line += "|retry " + std::to_string(*event->retry);
      if (event->id) line += "|id " + toUtf8(*event->id);
      lines.push_back(line);
    }
    // The order inside one read is fixed here: events, then the marker, then the fault. A read
    // holding a text chunk and then an error chunk thus gives the chunk's line before the FAULT
    // line.
    if (got.done) lines.push_back("DONE");
    if (got.fault) lines.push_back("FAULT " + got.fault->message);
  }
  return lines;
}

// Each call gets a parser of its own, so unfinished text, a fault or a last id from one table row
// cannot reach the next. Tests that look at state kept between calls pass their own parser to the
// other overload.
std::vector<std::string> outcome(const std::vector<std::string>& reads) {
  AssistantStreamParser parser;
  return outcome(parser, reads);
}

const std::string kText = R"({"type":"text","chunk":{"text":"Hi"}})";

TEST(AssistantStreamParserTest, FramedBlocks) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
  };
  // The carriage-return row shows two rules at once. A line holding only "\r" is not blank, so it
  // does not end the block, and the two data values come out as "a\rb" with no newline put between
  // them. In the retry rows, a value that is not a number costs the whole block its data, while
  // the following block is read as usual. The marker row shows that text after [DONE] is still
  // parsed.
  const std::vector<Case> cases{
      {"a text chunk", {"data: " + kText + "\n\n"}, {"copilot-chunk|Hi"}},
      {"text_final is text", {R"(data: {"type":"text_final","chunk":{"text":"end"}})" "\n\n"}, {"copilot-chunk|end"}},
      {"a spaced [DONE], then more data", {"data:  [DONE] \n\n", "data: " + kText + "\n\n"}, {"DONE", "copilot-chunk|Hi"}},
      {"one chunk over two data lines",
       {"data: {\"type\":\"text\",\ndata: \"chunk\":{\"text\":\"Hi\"}}\n\n"}, {"copilot-chunk|Hi"}},
      {"an id-only block", {"id: 7\n\n"}, {}},
      {"a retry word drops the block", {"retry: soon\ndata: plain\n\n", "data: next\n\n"}, {"-|next"}},
      {"a retry number is carried", {"retry: 3000\ndata: plain\n\n"}, {"-|plain|retry 3000"}},
      {"comments and unknown lines", {": keep-alive\nfoo: bar\ndata: x\n\n"}, {"-|x"}},
      {"a tool step", {R"(data: {"type":"tool_status","chunk":{"tool":"search","status":"LOADING"}})" "\n\n"},
       {R"(tool-status|{"tool":"search","status":"LOADING"})"}},
      {"saved messages", {R"(data: {"type":"messages_saved","messages":[{"id":12}]})" "\n\n"},
       {R"(messages-saved|[{"id":12}])"}},
      {"a wrapped event keeps its id", {R"(data: {"event":"custom","data":"payload","id":"9"})" "\n\n"},
       {"custom|payload|id 9"}},
      {"the top-level text when the chunk has none",
       {R"(data: {"type":"text","chunk":{},"text":"top"})" "\n\n"}, {"copilot-chunk|top"}},
      {"an unknown object goes on raw with the block's name",
       {"event: odd\ndata: {\"type\":\"other\"}\n\n"}, {R"(odd|{"type":"other"})"}},
      {"a wrong member type goes on raw", {R"(data: {"data":"p","event":3})" "\n\n"},
       {R"(-|{"data":"p","event":3})"}},
      {"carriage returns are no line ends", {"data: a\r\n\r\ndata: b\n\n"}, {"-|a\rb"}},
      {"empty data gives nothing", {"event: x\n\n"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.reads), c.lines) << c.name;
}

TEST(AssistantStreamParserTest, TheLastEventIdOutlivesAReset) {
  AssistantStreamParser parser;
  EXPECT_EQ(parser.lastEventId(), "");
  // The block has an id and no data, so it gives no event and the returned lines are of no
  // interest. The id is read from the parser instead, and the blanks around the 7 are gone.
  outcome(parser, {"id:  7 \n\n"});
  EXPECT_EQ(parser.lastEventId(), "7");
  // A reset drops what belongs to one reply but must keep the id, since a caller may need it after
  // starting the next reply.
  parser.reset();
  EXPECT_EQ(parser.lastEventId(), "7");
}

TEST(AssistantStreamParserTest, BareObjects) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
  };
  // Without a blank line to go by, a bare object ends at its matching brace. In the string row, a
  // scanner that took \" for the end of the string would count the "{" after it and then read the
  // real closing quote as an opening one, so the object would never close. The last row has
  // balanced braces but no valid JSON: it gives neither event nor fault, and the next object is
  // still read.
  const std::vector<Case> cases{
      {"two in one read", {kText + "\n" + R"({"type":"text","chunk":{"text":"there"}})"},
       {"copilot-chunk|Hi", "copilot-chunk|there"}},
      {"one over two reads", {R"({"type":"text","chu)", R"(nk":{"text":"Hi"}})"}, {"copilot-chunk|Hi"}},
      {"a brace and an escaped quote in a string",
       {R"({"type":"text","chunk":{"text":"a } and \" {"}})"}, {"copilot-chunk|a } and \" {"}},
      {"text that is not JSON is dropped", {R"({"type": nope} )", kText}, {"copilot-chunk|Hi"}},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.reads), c.lines) << c.name;
}

// A framed block whose closing brace arrived in one read and its blank
// line in the next is still one block: it is not taken for a bare object
// and dropped.
TEST(AssistantStreamParserTest, ABlockWaitingForItsBlankLineIsKept) {
  // The first call lacks both newlines after the brace, the second only the blank line. In both,
  // the event may come only when the last newline is in.
  EXPECT_EQ(outcome({"data: " + kText, "\n", "\n"}), (std::vector<std::string>{"copilot-chunk|Hi"}));
  EXPECT_EQ(outcome({"data: " + kText + "\n", "\n"}), (std::vector<std::string>{"copilot-chunk|Hi"}));
}

TEST(AssistantStreamParserTest, AStreamCutAtEveryByteGivesTheSameReply) {
  const std::string stream = "id: 1\nevent: copilot-chunk\ndata: " + std::string(R"({"type":"text","chunk":{"text":"Grüße — ✓"}})") +
                             "\n\n" + R"(data: {"type":"tool_status","chunk":{"status":"SUCCESS"}})" "\n\n" +
                             R"(data: {"type":"messages_saved","messages":[{"id":1},{"id":2}]})" "\n\n" +
                             "data: [DONE]\n\n";
  // The uncut stream is the yardstick for every cut: a text chunk, a tool step, the saved messages
  // and DONE make four lines. The first has no "|id 1" at its end, because an event made from a
  // text chunk does not carry the block's id line.
  const std::vector<std::string> whole = outcome({stream});
  // This must stop the test on failure, as the next check indexes into the list.
  ASSERT_EQ(whole.size(), 4u);
  EXPECT_EQ(whole[0], "copilot-chunk|Grüße — ✓");
  // Cuts run from 1 to size - 1, so neither read is empty. They fall inside field names, between
  // the two newlines of a block's end and within the bytes of "ü", "—" and "✓".
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    EXPECT_EQ(outcome({stream.substr(0, cut), stream.substr(cut)}), whole) << "cut at " << cut;
  }
}

TEST(AssistantStreamParserTest, ACharacterSplitBetweenReadsIsDecodedWhole) {
  const std::string check = "✓";  // three bytes
  // The bytes are E2, 9C and 93, one per read, and none is valid UTF-8 alone. A parser that
  // decoded each read by itself would fault on the first, so the incomplete tail has to be held
  // until the rest arrives.
  EXPECT_EQ(outcome({"data: a" + check.substr(0, 1), check.substr(1, 1), check.substr(2) + "b\n\n"}),
            (std::vector<std::string>{"-|a✓b"}));
}

TEST(AssistantStreamParserTest, WhatEndsAReplyAsAStreamError) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
  };
  // An error chunk that names neither code nor message gets both of these defaults.
  const std::string defaults = "FAULT HTTP 500: Error in generating message, please try again later!";
  // Events that precede the fault in the same read are still handed out, and after the fault the
  // parser gives nothing more. ED A0 80 is the three-byte form of U+D800, which UTF-8 does not
  // allow. The endless block is 6 + 1048576 bytes with its "data: " prefix, so it passes the limit
  // without ever reaching a line end.
  const std::vector<Case> cases{
      {"a framed error chunk with the defaults", {"data: " + kText + "\n\n" + R"(data: {"type":"error"})" "\n\n"},
       {"copilot-chunk|Hi", defaults}},
      {"a bare error chunk", {R"({"type":"error","code":429,"message":"Slow down","error_type":"rate"})"},
       {"FAULT HTTP 429: Slow down"}},
      {"nothing after the fault", {R"(data: {"type":"error"})" "\n\n", "data: " + kText + "\n\n"}, {defaults}},
      {"text that is not UTF-8", {"data: a\xff\n\n"}, {"FAULT The reply is not UTF-8 text"}},
      {"a surrogate's bytes", {"data: \xed\xa0\x80\n\n"}, {"FAULT The reply is not UTF-8 text"}},
      {"an endless block", {"data: " + std::string(kStreamBufferLimit, 'x')},
       {"FAULT More than 1048576 bytes of the reply arrived without an end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.reads), c.lines) << c.name;
  // An error chunk's member of the wrong type is no error chunk: the
  // block goes on raw.
  EXPECT_EQ(outcome({R"(data: {"type":"error","code":"x"})" "\n\n"}),
            (std::vector<std::string>{R"(-|{"type":"error","code":"x"})"}));
}

TEST(AssistantStreamParserTest, AResetStartsAfreshAfterAFault) {
  AssistantStreamParser parser;
  outcome(parser, {"data: \xff\n\n"});
  // Without this call the valid chunk that follows would give no line, since a fault lasts until
  // the reset.
  parser.reset();
  EXPECT_EQ(outcome(parser, {"data: " + kText + "\n\n"}), (std::vector<std::string>{"copilot-chunk|Hi"}));
}

}  // namespace
}  // namespace app::test

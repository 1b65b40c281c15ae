// A reply's Markdown walked into the bubble's blocks: headings, styled
// runs, list markers and depths, links as chips of their own, images as
// their alt text, HTML and markup characters kept literal; and which link
// targets may open.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "app/account/assistant/assistant_markdown.h"

namespace app {

// Checks the Markdown walker by comparing whole block lists, then the QVariant form of those
// blocks and the filter on link targets. GoogleTest finds this printer through the block's own
// namespace, so it stays outside the test namespaces; without it a failed comparison wouldn't show
// readable blocks. Small builders below make the expected blocks, and each table row runs
// independently of the others.
void PrintTo(const MarkdownBlock& block, std::ostream* out) {
  *out << "{kind " << static_cast<int>(block.kind) << ", level " << block.level << ", indent " << block.indent
       << ", bullet '" << block.bullet.toStdString() << "'";
  for (const MarkdownInline& piece : block.inlines) {
    *out << (piece.kind == MarkdownInline::Kind::link ? ", link '" : ", text '") << piece.text.toStdString() << "'";
    if (!piece.href.isEmpty()) *out << " -> " << piece.href.toStdString();
  }
  *out << "}";
}

namespace test {
namespace {

using Kind = MarkdownBlock::Kind;

// Takes the markup exactly as the walker should emit it, so callers write the tags and escapes
// such as &lt; themselves. The empty href matters, because blocks are compared with it included.
MarkdownInline text(const char* styled) {
  return {.kind = MarkdownInline::Kind::text, .text = QString::fromUtf8(styled), .href = {}};
}
MarkdownInline link(const char* shown, const char* href) {
  return {.kind = MarkdownInline::Kind::link, .text = QString::fromUtf8(shown), .href = QString::fromUtf8(href)};
}
// The defaults fit paragraphs and code. Headings pass a level, and list items pass level 0 with an
// indent counted from 1 and their bullet text.
MarkdownBlock block(Kind kind, std::vector<MarkdownInline> inlines, int level = 0, int indent = 0,
                    const char* bullet = "") {
  return {.kind = kind, .level = level, .indent = indent, .bullet = QString::fromUtf8(bullet),
          .inlines = std::move(inlines)};
}

TEST(AssistantMarkdownTest, RepliesWalkIntoTheBlocksTheBubbleDraws) {
  struct Row {
    const char* markdown;
    std::vector<MarkdownBlock> blocks;
  };
  // Styling stays inside one text run, whereas a link splits its paragraph: "See ", the link, "
  // now." make three pieces. An image's alt text joins the run around it, so that row expects a
  // single piece. Nested items aren't children of their parent but follow it in the same flat list
  // with indent 2. Code is escaped too, yet its ** stays literal and the final newline is dropped.
  const std::vector<Row> rows = {
      {"", {}},
      {"# Title\n\n###### Small", {block(Kind::heading, {text("Title")}, 1), block(Kind::heading, {text("Small")}, 6)}},
      {"Some **bold**, *it* and `code`.",
       {block(Kind::paragraph, {text("Some <b>bold</b>, <i>it</i> and <tt>code</tt>.")})}},
      // No HTML is rendered and markup characters stay text.
      {"<b>html</b> a < b & c", {block(Kind::paragraph, {text("&lt;b&gt;html&lt;/b&gt; a &lt; b &amp; c")})}},
      {"- one\n- two\n  - nested",
       {block(Kind::listItem, {text("one")}, 0, 1, "•  "), block(Kind::listItem, {text("two")}, 0, 1, "•  "),
        block(Kind::listItem, {text("nested")}, 0, 2, "•  ")}},
      {"1. first\n2. second",
       {block(Kind::listItem, {text("first")}, 0, 1, "1. "), block(Kind::listItem, {text("second")}, 0, 1, "2. ")}},
      {"See [the guide](https://help.example.org/a?b=1) now.",
       {block(Kind::paragraph,
              {text("See "), link("the guide", "https://help.example.org/a?b=1"), text(" now.")})}},
      // An image is never fetched: its alt text takes its place.
      {"Before ![a chart](http://img.example.org/x.png) after",
       {block(Kind::paragraph, {text("Before a chart after")})}},
      {"```\nx <y> **z**\n```", {block(Kind::code, {text("x &lt;y&gt; **z**")})}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(assistantMarkdownBlocks(QString::fromUtf8(row.markdown)), row.blocks) << row.markdown;
  }
}

TEST(AssistantMarkdownTest, TheVariantFormKeepsEveryField) {
  // One heading and one numbered item holding just a link are enough to reach kind, level, bullet,
  // indent and href in one pass.
  const QVariantList list = assistantMarkdownVariant(assistantMarkdownBlocks("## Read\n\n1. [x](mailto:a@b.org)"));
  ASSERT_EQ(list.size(), 2);
  // A QVariant of another type turns into an empty map here, so a wrong shape shows up as failed
  // expectations below, not as a crash.
  const QVariantMap heading = list[0].toMap();
  EXPECT_EQ(heading["kind"].toString(), "heading");
  EXPECT_EQ(heading["level"].toInt(), 2);
  const QVariantMap item = list[1].toMap();
  EXPECT_EQ(item["kind"].toString(), "listItem");
  EXPECT_EQ(item["bullet"].toString(), "1. ");
  EXPECT_EQ(item["indent"].toInt(), 1);
  const QVariantList inlines = item["inlines"].toList();
  // A link alone in its item must give exactly one piece, with no empty text runs before or after
  // it.
  ASSERT_EQ(inlines.size(), 1);
  EXPECT_EQ(inlines[0].toMap()["kind"].toString(), "link");
  EXPECT_EQ(inlines[0].toMap()["text"].toString(), "x");
  EXPECT_EQ(inlines[0].toMap()["href"].toString(), "mailto:a@b.org");
}

TEST(AssistantMarkdownTest, OnlyWebAndMailLinksOpen) {
  const std::vector<std::pair<const char*, bool>> rows = {
      {"https://help.example.org/a", true},
      {"http://help.example.org", true},
      {"HTTPS://help.example.org", true},
      {"mailto:support@example.org", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://files.example.org", false},
      {"relative/page", false},
      {"https://", false},
      {"mailto:", false},
      {"", false},
  };
  for (const auto& [href, opens] : rows) EXPECT_EQ(assistantLinkOpenable(QString::fromUtf8(href)), opens) << href;
}

}  // namespace
}  // namespace test
}  // namespace app

#pragma once
// A reply's Markdown as the bubble draws it: GitHub's dialect read by Qt's
// own parser with HTML off (a tag stays literal text, nothing is fetched),
// walked into blocks the screen lays out itself: paragraphs, headings,
// list items and code, each a row of inline pieces where a link is a chip
// of its own. Images show as their alt text.
#include <QString>
#include <QVariantList>
#include <vector>

namespace app {

struct MarkdownInline {
  enum class Kind { text, link };
  Kind kind = Kind::text;
  // For text: Qt Quick's styled-text subset, escaped (<b>, <i>, <tt>);
  // for a link: the link's plain text.
  QString text;
  // A link's target as written.
  QString href;

  bool operator==(const MarkdownInline&) const = default;
};

struct MarkdownBlock {
  enum class Kind { paragraph, heading, listItem, code };
  Kind kind = Kind::paragraph;
  // 1-6 for a heading, else 0.
  int level = 0;
  // A list item's depth, 1 for the outermost list.
  int indent = 0;
  // A list item's marker: "•  " unordered, "N. " ordered.
  QString bullet;
  std::vector<MarkdownInline> inlines;

  bool operator==(const MarkdownBlock&) const = default;
};

std::vector<MarkdownBlock> assistantMarkdownBlocks(const QString& markdown);

// The blocks as QML reads them: a list of maps with "kind" ("paragraph",
// "heading", "listItem", "code"), "level", "indent", "bullet" and "inlines"
// (maps with "kind" "text" or "link", "text", "href").
QVariantList assistantMarkdownVariant(const std::vector<MarkdownBlock>& blocks);

// A reply's link opens only when it parses as a URL with the https, http
// or mailto scheme.
bool assistantLinkOpenable(const QString& href);

}  // namespace app

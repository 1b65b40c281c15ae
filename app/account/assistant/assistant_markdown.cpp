/*
 * Parses a reply's Markdown into flat blocks of inline pieces, turns those blocks into
 * QML-readable maps and decides which link targets may open. assistantMarkdownBlocks lets Qt build
 * a temporary document and walks it block by block; each block's kind is settled before its
 * fragments are read, because the kind decides how they are styled. Text is escaped on the way in,
 * while link text stays plain for its own chip. No state is kept between calls.
 */
#include "app/account/assistant/assistant_markdown.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QUrl>
#include <QVariantMap>

namespace app {
namespace {

// A heading's runs carry the reader's bold weight; the screen draws
// headings bold itself.
QString styledRun(const QTextCharFormat& format, const QString& text, bool heading) {
  // Escaping comes before the tags are added, or the tags would be escaped too: a bold "a<b" gives
  // "<b>a&lt;b</b>".
  QString run = text.toHtmlEscaped();
  if (format.fontFixedPitch()) run = "<tt>" + run + "</tt>";
  if (format.fontItalic()) run = "<i>" + run + "</i>";
  if (!heading && format.fontWeight() >= QFont::DemiBold) run = "<b>" + run + "</b>";
  return run;
}

// Consecutive text runs join into one piece, so a sentence wraps as one.
void appendText(std::vector<MarkdownInline>& inlines, const QString& styled) {
  // Dropping empty runs lets a block without text end with no pieces, which is how
  // assistantMarkdownBlocks knows to skip it.
  if (styled.isEmpty()) return;
  if (!inlines.empty() && inlines.back().kind == MarkdownInline::Kind::text) {
    inlines.back().text += styled;
    return;
  }
  inlines.push_back({.kind = MarkdownInline::Kind::text, .text = styled, .href = {}});
}

// One sign is enough: a fence, a language, or a fixed-pitch format on the whole block.
bool isCodeBlock(const QTextBlock& block) {
  const QTextBlockFormat format = block.blockFormat();
  return format.hasProperty(QTextFormat::BlockCodeFence) || format.hasProperty(QTextFormat::BlockCodeLanguage) ||
         block.charFormat().fontFixedPitch();
}

// Heading wins over list item, and list item over code. Code inside a list is therefore a
// listItem, yet its text still goes in without style tags, since code is worked out first.
MarkdownBlock walkBlock(const QTextBlock& block) {
  MarkdownBlock out;
  const bool code = isCodeBlock(block);
  if (const int level = block.blockFormat().headingLevel(); level > 0) {
    out.kind = MarkdownBlock::Kind::heading;
    out.level = std::min(level, 6);
  } else if (const QTextList* list = block.textList()) {
    out.kind = MarkdownBlock::Kind::listItem;
    const QTextListFormat format = list->format();
    out.indent = std::max(1, format.indent());
    // Qt 6.4's reader keeps no list's first number: ordered lists count
    // from 1.
    const bool ordered = format.style() == QTextListFormat::ListDecimal ||
                         format.style() == QTextListFormat::ListLowerAlpha ||
                         format.style() == QTextListFormat::ListUpperAlpha ||
                         format.style() == QTextListFormat::ListLowerRoman ||
                         format.style() == QTextListFormat::ListUpperRoman;
    // itemNumber counts from 0, so the third item gives 2 + 1 and the marker "3. ".
    out.bullet = ordered ? QString::number(list->itemNumber(block) + 1) + ". " : QStringLiteral("•  ");
  } else if (code) {
    out.kind = MarkdownBlock::Kind::code;
  }
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    const QTextCharFormat format = fragment.charFormat();
    if (format.isImageFormat()) {
      // Never loaded: the alt text stands in its place.
      appendText(out.inlines, format.stringProperty(QTextFormat::ImageAltText).toHtmlEscaped());
      continue;
    }
    // An anchor with an empty target falls through and is drawn as ordinary text.
    if (format.isAnchor() && !format.anchorHref().isEmpty()) {
      out.inlines.push_back(
          {.kind = MarkdownInline::Kind::link, .text = fragment.text(), .href = format.anchorHref()});
      continue;
    }
    // Code is escaped but gets no <tt>, as the block's kind already marks it.
    appendText(out.inlines, code ? fragment.text().toHtmlEscaped()
                                 : styledRun(format, fragment.text(), out.kind == MarkdownBlock::Kind::heading));
  }
  return out;
}

// These names are what QML compares against, so they must change together with it.
QString kindName(MarkdownBlock::Kind kind) {
  switch (kind) {
    case MarkdownBlock::Kind::paragraph: return QStringLiteral("paragraph");
    case MarkdownBlock::Kind::heading: return QStringLiteral("heading");
    case MarkdownBlock::Kind::listItem: return QStringLiteral("listItem");
    case MarkdownBlock::Kind::code: return QStringLiteral("code");
  }
  return QStringLiteral("paragraph");
}

}  // namespace

// The blocks hold their own strings, so they outlive the local document.
std::vector<MarkdownBlock> assistantMarkdownBlocks(const QString& markdown) {
  QTextDocument document;
  document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                 QTextDocument::MarkdownNoHTML));
  std::vector<MarkdownBlock> blocks;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    MarkdownBlock walked = walkBlock(block);
    if (walked.inlines.empty()) continue;
    blocks.push_back(std::move(walked));
  }
  return blocks;
}

// Each piece carries the same three keys, with "href" empty for text, so QML can read them without
// checking the kind.
QVariantList assistantMarkdownVariant(const std::vector<MarkdownBlock>& blocks) {
  QVariantList list;
  for (const MarkdownBlock& block : blocks) {
    QVariantList inlines;
    for (const MarkdownInline& piece : block.inlines) {
      inlines.push_back(QVariantMap{
          {"kind", piece.kind == MarkdownInline::Kind::link ? QStringLiteral("link") : QStringLiteral("text")},
          {"text", piece.text},
          {"href", piece.href}});
    }
    list.push_back(QVariantMap{{"kind", kindName(block.kind)},
                               {"level", block.level},
                               {"indent", block.indent},
                               {"bullet", block.bullet},
                               {"inlines", inlines}});
  }
  return list;
}

// A relative target such as "page.html" is refused, as are "mailto:" without an address and
// "https:" without a host.
bool assistantLinkOpenable(const QString& href) {
  const QUrl url(href, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == "mailto") return !url.path().isEmpty();
  return (scheme == "https" || scheme == "http") && !url.host().isEmpty();
}

}  // namespace app

#include "runner/text_automation/editing_document.h"

#include <algorithm>

#include "base/utf.h"

namespace runner::text_automation {

namespace {

constexpr char32_t kObjectReplacement = 0xFFFC;
constexpr char32_t kZeroWidthSpace = 0x200B;
constexpr char32_t kLineSeparator = 0x2028;
constexpr char32_t kParagraphSeparator = 0x2029;
// Deeper nesting or more pieces than this is not an editing host a user
// dictates into; the read gives up rather than walk a whole page.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxPieces = 20000;

// The role settles it first; other elements go by their display attribute, so "list-item" is a
// block and "inline" is not. An element whose attributes cannot be read, or that names no display,
// is joined without a line break.
bool isBlock(Accessibility& accessibility, const Element& element) {
  const std::optional<Role> role = accessibility.role(element);
  if (role == Role::Paragraph || role == Role::Heading || role == Role::Section || role == Role::Panel) return true;
  const auto attributes = accessibility.attributes(element);
  if (!attributes) return false;
  const auto display = attributes->find("display");
  return display != attributes->end() && display->second != "inline" && display->second != "inline-block";
}

class Builder {
 public:
  explicit Builder(Accessibility& accessibility) : accessibility_(accessibility) {}

  // Appends the element's text with its children in place. False from a child ends the whole read,
  // so a failed read or a passed limit never leaves a partial document.
  bool add(const Element& element, int depth) {
    if (depth > kMaxDepth) return false;
    const std::optional<std::string> utf8 = accessibility_.text(element, 0, -1);
    if (!utf8) return false;
    // One index per code point, so that an index here serves as the element offset; UTF-8 bytes
    // would drift at the first non-ASCII character.
    const std::u32string own = base::utf8_to_u32(*utf8);
    std::vector<HyperLink> links;
    if (own.find(kObjectReplacement) != std::u32string::npos && accessibility_.interfaces(element).hypertext) {
      if (auto read = accessibility_.links(element)) links = std::move(*read);
    }
    int run_start = 0;
    for (int i = 0; i <= static_cast<int>(own.size()); ++i) {
      const bool at_end = i == static_cast<int>(own.size());
      // A U+FFFC without a link behind it is not a child: it stays in the run as an ordinary
      // character.
      const Element child = at_end || own[i] != kObjectReplacement ? Element() : linkAt(links, i);
      if (!at_end && !child) continue;
      addRun(element, own, run_start, i);
      if (at_end) break;
      const bool block = isBlock(accessibility_, child);
      if (block) separate();
      const std::size_t before = characters_.size();
      if (!add(child, depth + 1)) return false;
      // A block holding only its one line break is an empty paragraph.
      if (block && characters_.size() == before + 1 && characters_.back() == U'\n') {
        // With "A", an empty paragraph and "B", the paragraph's own LF is dropped here and the
        // next separate() adds one, giving "A\n\nB"; keeping it would give three LFs.
        characters_.pop_back();
        pieces_.back().length -= 1;
        if (pieces_.back().length == 0) pieces_.pop_back();
      }
      if (block) block_end_ = characters_.size();
      run_start = i + 1;
      if (pieces_.size() > kMaxPieces) return false;
    }
    return true;
  }

  EditingDocument finish(Element host) {
    return EditingDocument::FromPieces(std::move(host), std::move(characters_), std::move(pieces_));
  }

 private:
  static Element linkAt(const std::vector<HyperLink>& links, int offset) {
    for (const HyperLink& link : links) {
      // A link with an empty span still covers its one character.
      if (link.span.start <= offset && offset < std::max(link.span.end, link.span.start + 1)) return link.object;
    }
    return {};
  }

  // One LF before a block (after anything), and after a block before what
  // follows it, unless the host's own text put one there.
  void separate() {
    if (characters_.empty()) return;
    // An LF at the end serves as the separator only if it came after the last block; one at
    // block_end_ belongs to the block itself, so another is added.
    if (characters_.size() != block_end_ && characters_.back() == U'\n') return;
    EditingDocument::Piece piece;
    piece.doc_start = static_cast<int>(characters_.size());
    piece.length = 1;
    characters_.push_back(U'\n');
    pieces_.push_back(std::move(piece));
  }

  void addRun(const Element& element, const std::u32string& own, int start, int end) {
    if (start >= end) return;
    // Text right after a block needs a line break unless it brings its own. block_end_ starts as
    // npos, so the first run of an empty document gets none.
    if (characters_.size() == block_end_ && own[start] != U'\n') separate();
    EditingDocument::Piece piece;
    piece.element = element;
    piece.doc_start = static_cast<int>(characters_.size());
    piece.element_start = start;
    piece.element_end = end;
    for (int i = start; i < end; ++i) {
      if (own[i] == kZeroWidthSpace) {
        piece.skipped.push_back(i);
      } else if (own[i] == kParagraphSeparator || own[i] == kLineSeparator) {
        // Qt's text documents hand their block and line breaks over as
        // these; the field's plain text has a line break there.
        characters_.push_back(U'\n');
      } else {
        characters_.push_back(own[i]);
      }
    }
    piece.length = static_cast<int>(characters_.size()) - piece.doc_start;
    pieces_.push_back(std::move(piece));
  }

  Accessibility& accessibility_;
  std::u32string characters_;
  std::vector<EditingDocument::Piece> pieces_;
  // The document's length where the last block ended.
  std::size_t block_end_ = std::u32string::npos;
};

int countSkippedBefore(const EditingDocument::Piece& piece, int element_offset) {
  // Relies on skipped being ascending, as addRun fills it. A U+200B at element_offset itself is
  // not counted.
  return static_cast<int>(std::lower_bound(piece.skipped.begin(), piece.skipped.end(), element_offset) -
                          piece.skipped.begin());
}

}  // namespace

std::optional<EditingDocument> EditingDocument::Read(Accessibility& accessibility, const Element& host) {
  if (!host || IsPasswordField(accessibility, host)) return std::nullopt;
  return ReadCheckedHost(accessibility, host);
}

std::optional<EditingDocument> EditingDocument::ReadCheckedHost(Accessibility& accessibility, const Element& host) {
  if (!host) return std::nullopt;
  Builder builder(accessibility);
  if (!builder.add(host, 0)) return std::nullopt;
  return builder.finish(host);
}

// Climbs while the parent reports itself editable, at most kMaxDepth steps. The focused element's
// own state is not checked, and a parent whose states cannot be read ends the climb.
Element EditingDocument::EditingHostOf(Accessibility& accessibility, const Element& focused) {
  Element host = focused;
  for (int depth = 0; host && depth < kMaxDepth; ++depth) {
    const Element up = accessibility.parent(host);
    if (!up) break;
    const std::optional<StateSet> states = accessibility.states(up);
    if (!states || !states->editable) break;
    host = up;
  }
  return host;
}

EditingDocument EditingDocument::FromPieces(Element host, std::u32string characters, std::vector<Piece> pieces) {
  EditingDocument document;
  document.host_ = std::move(host);
  document.text_ = base::u32_to_utf8(characters);
  document.characters_ = std::move(characters);
  document.pieces_ = std::move(pieces);
  return document;
}

std::optional<ElementOffset> EditingDocument::toElement(int doc_offset) const {
  if (doc_offset < 0 || doc_offset > length()) return std::nullopt;
  const Piece* chosen = nullptr;
  for (const Piece& piece : pieces_) {
    if (!piece.element) continue;
    if (doc_offset >= piece.doc_start && doc_offset <= piece.doc_start + piece.length) {
      chosen = &piece;
      // Offset 0 at a piece without counted characters goes on looking, so a later piece that also
      // starts at 0 wins.
      if (doc_offset < piece.doc_start + piece.length || doc_offset != 0) break;
    }
    if (piece.doc_start > doc_offset) {
      // Inside a separator: the start of the next element's text.
      if (chosen == nullptr) chosen = &piece;
      break;
    }
  }
  if (chosen == nullptr) {
    if (pieces_.empty() || !host_) return std::nullopt;
    return ElementOffset{host_, 0};
  }
  // In "A\n\nB" offset 2 lies between the two texts, and B's piece, starting at 3, is chosen:
  // nothing remains to be counted and the result is B's start.
  int remaining = std::max(0, doc_offset - chosen->doc_start);
  int offset = chosen->element_start;
  auto skipped = chosen->skipped.begin();
  // The first element offset at which the count is reached (before any
  // U+200B that follows it).
  while (remaining > 0 && offset < chosen->element_end) {
    if (skipped != chosen->skipped.end() && *skipped == offset) {
      ++skipped;
    } else {
      --remaining;
    }
    ++offset;
  }
  return ElementOffset{chosen->element, offset};
}

std::optional<int> EditingDocument::toDocument(const Element& element, int element_offset) const {
  for (const Piece& piece : pieces_) {
    if (!piece.element || !SameElement(piece.element, element)) continue;
    if (element_offset < piece.element_start || element_offset > piece.element_end) continue;
    // For "a", U+200B, "b", element offsets 1 and 2 both give 1, and 3 gives 2.
    return piece.doc_start + (element_offset - piece.element_start) - countSkippedBefore(piece, element_offset);
  }
  // An element with no text of its own: an empty field.
  if (pieces_.empty() && SameElement(element, host_) && element_offset == 0) return 0;
  return std::nullopt;
}

}  // namespace runner::text_automation

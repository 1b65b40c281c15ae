#pragma once
// The text of an editing host as the automation sees it: the host's own
// characters with each embedded child (U+FFFC, reached through Hypertext)
// replaced by that child's text, blocks joined by one LF, U+200B left out
// (it is not counted in offsets), and the line and paragraph separators
// (U+2028, U+2029) read as the line breaks they stand for. Reads and
// selections both map between an offset of this document and an (element,
// offset) pair through it.
//
// A plain field (no hypertext children) is its own document with one piece.
#include <optional>
#include <string>
#include <vector>

#include "runner/text_automation/accessibility.h"

namespace runner::text_automation {

// An offset inside one element's own text.
struct ElementOffset {
  Element element;
  int offset = 0;
};

class EditingDocument {
 public:
  // One stretch of the document taken from one element's own text:
  // document [doc_start, doc_start + length) is element characters
  // [element_start, element_end), the U+200B inside it left out.
  struct Piece {
    Element element;
    int doc_start = 0;
    int length = 0;
    int element_start = 0;
    int element_end = 0;
    // Element offsets of the U+200B characters left out of this piece.
    std::vector<int> skipped;
  };

  // The document of `host`; nullopt when a text read failed or the host is
  // a password field.
  static std::optional<EditingDocument> Read(Accessibility& accessibility, const Element& host);
  // The same for a host already known not to be a password field.
  static std::optional<EditingDocument> ReadCheckedHost(Accessibility& accessibility, const Element& host);
  // The editing host of a focused element: its nearest editable ancestor
  // whose parent is not editable (the element itself when none).
  static Element EditingHostOf(Accessibility& accessibility, const Element& focused);

  const Element& host() const { return host_; }
  // UTF-8; its length in characters is length().
  const std::string& text() const { return text_; }
  const std::u32string& characters() const { return characters_; }
  int length() const { return static_cast<int>(characters_.size()); }
  const std::vector<Piece>& pieces() const { return pieces_; }

  // Where a document offset lies (0..length()); an offset between two
  // pieces belongs to the earlier one's end, except 0. nullopt outside.
  std::optional<ElementOffset> toElement(int doc_offset) const;
  // The document offset of an element offset; nullopt for an element (or an
  // offset) that is not part of the document. A U+200B counts as the
  // position of the next counted character.
  std::optional<int> toDocument(const Element& element, int element_offset) const;

  // For tests and for hosts read by other means.
  static EditingDocument FromPieces(Element host, std::u32string characters, std::vector<Piece> pieces);

 private:
  Element host_;
  std::u32string characters_;
  std::string text_;
  std::vector<Piece> pieces_;
};

}  // namespace runner::text_automation

/*
 * Locates earlier fill values by walking the macro's literal text through the field's current
 * text. Both texts are first normalised to LF; the search runs on the normalised copies, and a
 * position table leads back to offsets in the text as given. A cursor moves forward from anchor to
 * anchor, so fields come out in token order.
 */
#include "app/dictation/flow/flow_template_anchors.h"

namespace app {
namespace {

// The text with CR LF and lone CR as LF, and for every position of it (and
// its end) the position in the original.
struct Normalised {
  Text text;
  std::vector<std::size_t> original;
};

// "a\r\nb" becomes "a\nb" with original {0, 1, 3, 4}. The extra last entry lets an end position
// equal to the text's length be mapped too.
Normalised normalise(TextView text) {
  Normalised out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.original.push_back(i);
    if (text[i] == U'\r') {
      out.text += U'\n';
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      continue;
    }
    out.text += text[i];
  }
  out.original.push_back(text.size());
  return out;
}

}  // namespace

AnchoredFields matchTemplateAnchors(TextView text, std::int64_t base, const PlaceholderSession& session) {
  const Normalised field = normalise(text);
  const Text stored = normalise(session->text).text;
  const auto tokens = parseTemplateFields(stored, 0);
  AnchoredFields out;
  if (tokens.empty()) return out;
  std::vector<TextView> anchors;
  std::size_t from = 0;
  // n tokens give n + 1 anchors, some possibly empty, so the value of token i lies between anchors
  // i and i + 1. The anchors are views into stored, which must outlive them.
  for (const auto& token : tokens) {
    anchors.push_back(TextView(stored).substr(from, static_cast<std::size_t>(token.start) - from));
    from = static_cast<std::size_t>(token.end);
  }
  anchors.push_back(TextView(stored).substr(from));
  const TextView haystack = field.text;
  const std::size_t first = haystack.find(anchors.front());
  if (first == TextView::npos) {
    out.warning = "Flow anchors: first anchor not found in document";
    return out;
  }
  std::size_t cursor = first + anchors.front().size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TextView next = anchors[i + 1];
    std::size_t end;
    std::size_t after;
    // With no literal text after the last token, its value runs to the end of the line or of the
    // text. For the macro "BP {{bp}} HR {{hr}}" and the text "BP 120 HR 80\nnext", the fields are
    // "120" at 3 to 6 and "80" at 10 to 12, plus base.
    if (i + 1 == tokens.size() && next.empty()) {
      end = haystack.find(U'\n', cursor);
      if (end == TextView::npos) end = haystack.size();
      after = end;
    } else {
      end = haystack.find(next, cursor);
      if (end == TextView::npos) {
        out.warning = "Flow anchors: anchor " + std::to_string(i + 1) + " not found, stopping at " +
                      std::to_string(out.fields.size()) + "/" + std::to_string(tokens.size()) + " fields";
        // The fields located so far are still returned along with the warning.
        return out;
      }
      after = end + next.size();
    }
    const std::size_t start = field.original[cursor];
    const std::size_t stop = field.original[end];
    out.fields.push_back({.label = tokens[i].label,
                          .assignedLabel = tokens[i].label,
                          .start = base + static_cast<std::int64_t>(start),
                          .end = base + static_cast<std::int64_t>(stop),
                          .currentText = Text(text.substr(start, stop - start))});
    cursor = after;
  }
  return out;
}

}  // namespace app

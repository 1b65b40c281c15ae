/*
 * Carries a change of the plain text over into the RTF source behind it, leaving the markup around
 * the edits as it was. A scan maps each visible character to its source bytes, text edits become
 * byte ranges through that map, and the result is parsed again and refused if its text or field
 * counts are off. planFormattedPaste() then chooses between pasting everything and pasting only
 * the body after the template fields, and pairs the new RTF with the old one for a rollback. A
 * case that cannot be mapped ends in nullopt or in another outcome than kRewritten.
 */
#include "app/scratchpad/richtext/rtf_template.h"

#include <algorithm>
#include <utility>

#include "app/scratchpad/richtext/rtf_tokenizer.h"
#include "app/scratchpad/richtext/scratchpad_rich_text.h"
#include "base/regex.h"

namespace app {

namespace {

// State kept per RTF group. openGroup() resets the last two members but not inFieldDefinition, so
// a group nested in a field definition still counts as inside it, while only the group that holds
// the control word is recorded.
struct FieldState {
  bool inFieldDefinition = false;
  std::size_t groupStart = 0;
  bool isFieldDefinitionGroup = false;
};

class VisibleMapReader {
 public:
  RtfVisibleMap map;

  void openGroup(std::size_t brace, RtfGroup<FieldState>& inner) {
    ++depth_;
    inner.extra.groupStart = brace;
    inner.extra.isFieldDefinitionGroup = false;
  }
  void closeGroup(std::size_t afterBrace, const RtfGroup<FieldState>& closing) {
    --depth_;
    if (closing.extra.isFieldDefinitionGroup) map.fieldGroups.push_back({closing.extra.groupStart, afterBrace});
  }
  bool word(const RtfWord& word, RtfGroup<FieldState>& state) {
    if (word.name != "txfielddef") return false;
    // Only the outermost definition marks its group. Outside any group nothing is marked, as no
    // closing brace would end the field.
    if (!state.extra.inFieldDefinition && depth_ > 0) {
      state.extra.inFieldDefinition = true;
      state.extra.isFieldDefinitionGroup = true;
    }
    return true;
  }
  void absorb(std::size_t end) {
    // Widens the last character's source range, so that replacing the character also removes these
    // bytes. Before the first character there is nothing to widen.
    if (!map.chars.empty()) map.chars.back().end = end;
  }
  void put(const RtfEmission& emission, const RtfGroup<FieldState>& state) {
    map.chars.push_back({emission.character, emission.start, emission.end, emission.structural, state.fallbackCount,
                         state.extra.inFieldDefinition});
  }

 private:
  int depth_ = 0;
};

std::size_t countOf(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

bool isSourceGap(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool touchesField(const std::vector<RtfVisibleChar>& chars, const TextEdit& edit) {
  const auto size = static_cast<std::int64_t>(chars.size());
  const auto inField = [&](std::int64_t index) {
    return index >= 0 && index < size && chars[static_cast<std::size_t>(index)].inFieldDefinition;
  };
  // An insertion touches a field if the character on either side is in one: with a field on
  // characters 0 to 4, inserting at 5 counts because of character 4.
  if (edit.start == edit.end) return inField(edit.start) || (edit.start > 0 && inField(edit.start - 1));
  for (std::int64_t k = edit.start; k < edit.end; ++k) {
    if (inField(k)) return true;
  }
  return false;
}

std::string applySourceEdits(std::string_view rtf, const std::vector<RtfSourceEdit>& edits) {
  std::string out(rtf);
  // Offsets refer to the unedited source, so the edits are applied from the back; they have to be
  // in ascending order and must not overlap.
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    out.replace(edit->start, edit->end - edit->start, edit->replacement);
  }
  return out;
}

bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Text fromLatin1(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  // One code point per byte. Without the unsigned step a byte from 0x80 up could turn negative and
  // become a huge code point.
  for (const char c : bytes) out += static_cast<char32_t>(static_cast<unsigned char>(c));
  return out;
}

TextView from(TextView text, std::int64_t n) {
  // Clamped at both ends, since substr throws for a start beyond the text.
  return text.substr(std::min(text.size(), static_cast<std::size_t>(std::max<std::int64_t>(0, n))));
}

}  // namespace

Text RtfVisibleMap::visibleText() const {
  Text out;
  out.reserve(chars.size());
  for (const RtfVisibleChar& c : chars) out += c.text;
  return out;
}

RtfVisibleMap buildRtfVisibleMap(std::string_view rtf) {
  VisibleMapReader reader;
  scanRtf<FieldState>(rtf, reader);
  return std::move(reader.map);
}

// Offsets in `edits` index `chars` directly, one entry per visible character. One edit that cannot
// be mapped rejects the whole list, so no partly mapped rewrite gets out.
std::optional<std::vector<RtfSourceEdit>> mapTextEditsToRtf(std::string_view rtf,
                                                            const std::vector<RtfVisibleChar>& chars,
                                                            const std::vector<TextEdit>& edits) {
  std::vector<RtfSourceEdit> out;
  const auto count = static_cast<std::int64_t>(chars.size());
  std::int64_t previousEnd = 0;
  for (const TextEdit& edit : edits) {
    if (edit.start < previousEnd || edit.start < 0 || edit.end < edit.start || edit.end > count) return std::nullopt;
    previousEnd = edit.end;
    const auto k = static_cast<std::size_t>(edit.start);
    if (edit.start == edit.end) {
      if (chars.empty()) return std::nullopt;
      // An insertion goes right behind the bytes of the character before it and so takes on that
      // character's formatting; an insertion at 3 lands at chars[2].end. At 0 it goes in front of
      // the first character. An empty map offers no place to anchor it.
      const RtfVisibleChar& anchor = k == 0 ? chars.front() : chars[k - 1];
      const std::size_t point = k == 0 ? anchor.start : anchor.end;
      out.push_back({point, point, escapeRtfText(edit.text, anchor.fallbackCount)});
      continue;
    }
    const auto e = static_cast<std::size_t>(edit.end);
    for (std::size_t index = k; index < e; ++index) {
      if (chars[index].structural) return std::nullopt;
      if (index + 1 < e) {
        // Between two replaced characters only blanks, tabs and line ends may lie. Anything else
        // there, such as a brace or a control word, would be deleted along with the text and could
        // unbalance the groups or drop formatting.
        for (std::size_t at = chars[index].end; at < chars[index + 1].start; ++at) {
          if (at >= rtf.size() || !isSourceGap(rtf[at])) return std::nullopt;
        }
      }
    }
    out.push_back({chars[k].start, chars[e - 1].end, escapeRtfText(edit.text, chars[k].fallbackCount)});
  }
  return out;
}

RtfTemplateRewrite rewriteRtfTemplate(TextView padText, std::string_view sourceRtf, TextView sourceText) {
  const RtfVisibleMap map = buildRtfVisibleMap(sourceRtf);
  const Text visible = map.visibleText();
  const Text expected = normalizeLineEndings(sourceText);
  const Text target = normalizeLineEndings(padText);
  RtfTemplateRewrite result;
  // The map has to read exactly as the source text does; otherwise text offsets would point at the
  // wrong bytes.
  if (visible != expected) {
    result.outcome = rewrite_outcome::kTextMismatch;
    return result;
  }
  if (visible == target) {
    result.outcome = rewrite_outcome::kUnchanged;
    result.rtf = std::string(sourceRtf);
    return result;
  }
  const std::vector<TextEdit> edits = computeTextEdits(visible, target);
  result.edits = static_cast<std::int64_t>(edits.size());
  const std::optional<std::vector<RtfSourceEdit>> sourceEdits = mapTextEditsToRtf(sourceRtf, map.chars, edits);
  if (!sourceEdits) {
    result.outcome = rewrite_outcome::kStructural;
    return result;
  }
  std::string rewritten = applySourceEdits(sourceRtf, *sourceEdits);
  // The rewritten RTF is read back by ScratchpadRichText, separately from the map that produced
  // it, so a slip in mapping or escaping shows up here and not in the field.
  if (ScratchpadRichText::fromRtf(rewritten).text() != target || !rtfFieldCountsMatch(sourceRtf, rewritten)) {
    result.outcome = rewrite_outcome::kRoundTrip;
    return result;
  }
  result.outcome = rewrite_outcome::kRewritten;
  result.rtf = std::move(rewritten);
  result.fieldEdits = std::count_if(edits.begin(), edits.end(), [&](const TextEdit& e) { return touchesField(map.chars, e); });
  result.fields = static_cast<std::int64_t>(map.fieldGroups.size());
  // Looks from the back for the last character inside a field. With fields on characters 0 to 4
  // and 8 to 9, fieldEnd is 10, and the plain characters 5 to 7 count as part of the prefix.
  for (std::size_t index = map.chars.size(); index-- > 0;) {
    if (map.chars[index].inFieldDefinition) {
      result.fieldEnd = static_cast<std::int64_t>(index) + 1;
      break;
    }
  }
  result.firstEdit = edits.empty() ? 0 : edits.front().start;
  return result;
}

// Cuts the first `n` visible characters and the field groups out of the RTF but keeps the markup
// between them, so the body keeps the formatting set up before it. The result is returned only if
// it parses to the text after `n`.
std::optional<std::string> rtfBodyAfter(std::int64_t n, std::string_view rtf, TextView text) {
  const RtfVisibleMap map = buildRtfVisibleMap(rtf);
  const Text plain = normalizeLineEndings(text);
  if (n <= 0 || static_cast<std::int64_t>(map.chars.size()) < n || static_cast<std::int64_t>(plain.size()) < n) {
    return std::nullopt;
  }
  const auto count = static_cast<std::size_t>(n);
  // Where the body's first character starts in the source. With `n` equal to the number of
  // characters there is none, and the cut is the end of the RTF.
  const std::size_t cut = count < map.chars.size() ? map.chars[count].start : rtf.size();
  std::vector<RtfSpan> ranges;
  for (const RtfSpan& group : map.fieldGroups) {
    // A field that reaches past the cut would lie in the body, which must hold none.
    if (group.end > cut) return std::nullopt;
    ranges.push_back(group);
  }
  for (std::size_t index = 0; index < count; ++index) {
    const RtfVisibleChar& c = map.chars[index];
    const std::string_view source = rtf.substr(c.start, c.end - c.start);
    // These characters are table marks; taking out a cell or row end would leave the table around
    // it broken.
    if (source.starts_with("\\cell") || source.starts_with("\\row")) return std::nullopt;
    // Characters inside a field definition are already covered by the group's range; adding them
    // again would overlap it and be refused below.
    if (!c.inFieldDefinition) ranges.push_back({c.start, c.end});
  }
  std::sort(ranges.begin(), ranges.end(), [](const RtfSpan& a, const RtfSpan& b) { return a.start < b.start; });
  std::vector<RtfSpan> merged;
  for (const RtfSpan& range : ranges) {
    if (!merged.empty() && range.start < merged.back().end) return std::nullopt;
    if (!merged.empty() && range.start == merged.back().end) {
      merged.back().end = range.end;
    } else {
      merged.push_back(range);
    }
  }
  std::string body(rtf);
  for (auto range = merged.rbegin(); range != merged.rend(); ++range) {
    // If the byte before the gap is a letter or digit, it may end a control word that would run
    // into what follows: taking the group out of "\b{...}text" would leave "\btext". The space
    // ends the word, and RTF readers swallow it. Working from the back keeps the byte before the
    // range unedited.
    const bool keepDelimiter = range->start > 0 && isAsciiAlnum(body[range->start - 1]);
    body.replace(range->start, range->end - range->start, keepDelimiter ? " " : "");
  }
  if (body.find("\\txfield") != std::string::npos) return std::nullopt;
  if (ScratchpadRichText::fromRtf(body).text() != from(plain, n)) return std::nullopt;
  return body;
}

std::optional<FormattedPastePlan> planFormattedPaste(const RtfTemplateRewrite& rewrite, std::string_view sourceRtf,
                                                     TextView sourceText, TextView padText) {
  if (rewrite.outcome != rewrite_outcome::kRewritten || !rewrite.rtf) return std::nullopt;
  // Without fields nothing needs sparing, so the plan replaces the whole field from 0.
  if (rewrite.fields == 0) return FormattedPastePlan{0, std::string(sourceRtf), Text(sourceText), *rewrite.rtf, Text(padText)};
  // A body paste needs every edit to lie at or after the last field: with fieldEnd 12 a first edit
  // at 20 qualifies, and one at 8 does not.
  if (rewrite.fieldEnd <= 0 || rewrite.fieldEdits != 0 || rewrite.firstEdit < rewrite.fieldEnd ||
      rewrite.fieldEnd > kMaxFieldPrefix) {
    return std::nullopt;
  }
  // One offset serves both texts because no edit lies before it, so they share the prefix up to
  // fieldEnd.
  std::optional<std::string> newBody = rtfBodyAfter(rewrite.fieldEnd, *rewrite.rtf, padText);
  std::optional<std::string> oldBody = rtfBodyAfter(rewrite.fieldEnd, sourceRtf, sourceText);
  if (!newBody || !oldBody) return std::nullopt;
  // Offsets count in the LF-only texts the map was checked against.
  const Text source = normalizeLineEndings(sourceText);
  const Text pad = normalizeLineEndings(padText);
  return FormattedPastePlan{rewrite.fieldEnd, std::move(*oldBody), Text(from(source, rewrite.fieldEnd)),
                            std::move(*newBody), Text(from(pad, rewrite.fieldEnd))};
}

bool rtfFieldCountsMatch(std::string_view a, std::string_view b) {
  // Plain substring counts: "\txfield" is also found in "\txfielddef" and other longer words. Both
  // sides are counted alike, so a lost or doubled mark shows, but a changed content inside a field
  // does not.
  return countOf(a, "\\txInfo") == countOf(b, "\\txInfo") && countOf(a, "\\txfield") == countOf(b, "\\txfield");
}

std::string summarizeRtfMarkup(std::string_view rtf) {
  // The lookahead refuses a match that stops inside a longer word, so "\fieldx" is not counted as
  // "field".
  static const base::Regex kMarkup(U"\\\\(tx[a-zA-Z]+|protect|field|fldrslt|fldinst)(-?\\d+)?(?![a-zA-Z])");
  const Text subject = fromLatin1(rtf);
  std::vector<std::pair<std::string, int>> words;
  std::vector<std::string> flags;
  kMarkup.for_each(subject, [&](const base::Match& match) {
    const std::string word = toUtf8(match.str(1));
    auto found = std::find_if(words.begin(), words.end(), [&](const auto& entry) { return entry.first == word; });
    if (found == words.end()) {
      words.emplace_back(word, 1);
    } else {
      ++found->second;
    }
    // Each distinct flag value is listed once, in order of appearance, giving for example
    // "txfielddef=2 protect=1 flags=1/4".
    if (word == "txfieldflags" && match.matched(2)) {
      const std::string value = toUtf8(match.str(2));
      if (std::find(flags.begin(), flags.end(), value) == flags.end()) flags.push_back(value);
    }
  });
  std::string out;
  for (const auto& [word, count] : words) {
    if (!out.empty()) out += ' ';
    out += word;
    out += '=';
    out += std::to_string(count);
  }
  if (!flags.empty()) {
    if (!out.empty()) out += ' ';
    out += "flags=";
    for (std::size_t k = 0; k < flags.size(); ++k) {
      if (k > 0) out += '/';
      out += flags[k];
    }
  }
  return out;
}

// Describes a mismatch for the log by lengths and positions only, so none of the text itself is
// written there.
std::string explainPasteMismatch(const std::optional<Text>& copied, TextView padText, TextView source,
                                 const std::optional<Text>& clipboardBefore) {
  std::string out;
  if (!copied) {
    out += "copied=null draft=";
    out += std::to_string(padText.size());
    return out;
  }
  const TextView got = *copied;
  std::size_t prefix = 0;
  while (prefix < got.size() && prefix < padText.size() && got[prefix] == padText[prefix]) ++prefix;
  std::size_t suffix = 0;
  // Keeps the shared end from overlapping the shared start: for "aa" against "aaa" the prefix is 2
  // and the room 0, so the middle letters are not counted twice.
  const std::size_t room = std::min(got.size(), padText.size()) - prefix;
  while (suffix < room && got[got.size() - 1 - suffix] == padText[padText.size() - 1 - suffix]) ++suffix;
  // True when the copy reads as the clipboard did before the attempt, a hint that old contents
  // were pasted or read in place of the new ones.
  const bool stale = clipboardBefore && got == normalizeLineEndings(*clipboardBefore);
  const auto item = [&out](std::string_view name, std::size_t value) {
    out += name;
    out += std::to_string(value);
  };
  item("copied=", got.size());
  item(" draft=", padText.size());
  item(" source=", source.size());
  out += got == source ? " unchanged=true" : " unchanged=false";
  out += stale ? " staleClipboard=true" : " staleClipboard=false";
  item(" firstDifference=", prefix);
  item(" sharedEnd=", suffix);
  return out;
}

}  // namespace app

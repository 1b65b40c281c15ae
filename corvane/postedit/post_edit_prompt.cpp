/*
 * Writes the user message of a post-edit as JSON text directly from the request. The target and
 * its contexts are converted to UTF-8 once, the annotated document is assembled from those copies,
 * and both then go into the JSON. Annotation turns the three span lists into open and close
 * events, sorts them by position and rank, and copies the target in runs between them. Span
 * positions count code points while the text is held in bytes, so one pass over the target
 * advances both counts together.
 */
#include "corvane/postedit/post_edit_prompt.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "base/json.h"
#include "base/json_writer.h"
#include "base/utf.h"

namespace corvane {
namespace {

// One marker: where it goes, its place among markers at one position
// (provenance, protected, voice-command openings, then the closings in
// reverse), and the span it belongs to. Its text is written only when the
// document is, so sorting moves no strings.
enum MarkerRank : int {
  // The numbers are the sort order at one position, so they must not be rearranged on their own:
  // each closing mirrors its opening, which nests a protected span inside a provenance span of the
  // same extent.
  kSpanOpen = 0,
  kProtectedOpen = 1,
  kCommandOpen = 2,
  kCommandClose = 3,
  kProtectedClose = 4,
  kSpanClose = 5,
};

struct MarkerEvent {
  std::int64_t position;
  MarkerRank rank;
  std::size_t span;  // index into the rank's span list
};

// Several source names share one label. The labels are listed as names as well, so a source that
// already is a label maps to itself.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSourceLabels{{
    {"dareduzivCommit", "dareduziv"},
    {"dareduziv", "dareduziv"},
    {"voiceCommand", "voice_command"},
    {"voice_command", "voice_command"},
    {"macroInsert", "macro"},
    {"macro", "macro"},
    {"backgroundPostEdit", "post_edit"},
    {"post_edit", "post_edit"},
}};

// For an unknown source the result is a view of the argument itself, so the caller's text must
// outlive it.
std::string_view source_label(std::string_view source) {
  for (const auto& [name, label] : kSourceLabels) {
    if (name == source) return label;
  }
  return source.empty() ? std::string_view("unknown") : source;
}

// Works in one pass over the input, so the "&" of an entity just written is never escaped again. A
// line break becomes a backslash and a letter, which keeps the marker on one line. Bytes of
// multi-byte UTF-8 characters match no case and pass through whole.
void append_attr_escaped(std::string& out, std::string_view value) {
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
}

// The bytes of the UTF-8 character that starts with `lead` (well-formed
// text, as the converter writes it).
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Holds references only, so it must not outlive the vectors it was built from; here it lives for
// one annotation call.
struct SpanLists {
  const std::vector<schemas::SpanMetadata>& provenance;
  const std::vector<schemas::ProtectedSpan>& protected_spans;
  const std::vector<schemas::CommandSpan>& commands;
};

// The rank decides which of the three lists event.span indexes; a rank paired with an index of
// another list would read the wrong span.
void append_marker(std::string& out, const MarkerEvent& event, const SpanLists& spans) {
  switch (event.rank) {
    case kSpanOpen: {
      const schemas::SpanMetadata& span = spans.provenance[event.span];
      out += "<span source=\"";
      append_attr_escaped(out, source_label(span.source));
      out += "\" age_ms=\"";
      out += std::to_string(span.age_ms);
      // Both branches begin with the quote that closes age_ms, so an edit to either has to keep
      // it.
      out += span.already_post_edited ? "\" corrected=\"true\">" : "\">";
      break;
    }
    case kProtectedOpen:
      // The kind is escaped like every other attribute: a quote or an angle
      // bracket in it would otherwise end the marker and blur the target's
      // bounds. The plain-word kinds come out unchanged.
      out += "<protected kind=\"";
      append_attr_escaped(out, spans.protected_spans[event.span].kind);
      out += "\">";
      break;
    case kCommandOpen: {
      const schemas::CommandSpan& span = spans.commands[event.span];
      out += "<voice-command name=\"";
      append_attr_escaped(out, span.command);
      out += "\" surface=\"";
      // The surface is the one attribute held as UTF-32, so it is converted before escaping.
      append_attr_escaped(out, base::u32_to_utf8(span.surface));
      out += "\" age_ms=\"";
      out += std::to_string(span.age_ms);
      out += "\">";
      break;
    }
    case kCommandClose: out += "</voice-command>"; break;
    case kProtectedClose: out += "</protected>"; break;
    case kSpanClose: out += "</span>"; break;
  }
}

// The marked target, written as UTF-8 straight into `out`: the prompt is
// built for every post-edit, so the target is converted once and copied in
// runs between the markers.
void append_annotated_target(std::string& out, std::string_view target_utf8, std::int64_t length,
                             const SpanLists& spans) {
  // An empty target gets no markers at all, even when span lists are given.
  if (length == 0) return;
  std::vector<MarkerEvent> events;
  events.reserve(2 * (spans.provenance.size() + spans.protected_spans.size() + spans.commands.size()));
  for (std::size_t i = 0; i < spans.provenance.size(); ++i) {
    const schemas::SpanMetadata& span = spans.provenance[i];
    // Provenance whose label is voice_command is left out because such stretches are marked from
    // the command list below, with name and surface.
    if (span.length <= 0 || source_label(span.source) == "voice_command") continue;
    events.push_back({span.offset, kSpanOpen, i});
    // The end is clipped to the target: offset 8 and length 5 in a target of 10 characters close
    // at 10, not 13.
    events.push_back({std::min(span.offset + span.length, length), kSpanClose, i});
  }
  for (std::size_t i = 0; i < spans.protected_spans.size(); ++i) {
    const schemas::ProtectedSpan& span = spans.protected_spans[i];
    // An empty or reversed range produces neither marker, so openings and closings stay paired.
    if (span.end <= span.start) continue;
    events.push_back({span.start, kProtectedOpen, i});
    events.push_back({std::min(span.end, length), kProtectedClose, i});
  }
  for (std::size_t i = 0; i < spans.commands.size(); ++i) {
    const schemas::CommandSpan& span = spans.commands[i];
    if (span.length <= 0) continue;
    events.push_back({span.offset, kCommandOpen, i});
    events.push_back({std::min(span.offset + span.length, length), kCommandClose, i});
  }
  // With provenance over 2 to 6 and protection over 4 to 6, position 6 writes "</protected>"
  // before "</span>", so the inner marker closes first. The stable sort keeps markers of equal
  // position and rank in the order of their list.
  std::stable_sort(events.begin(), events.end(), [](const MarkerEvent& l, const MarkerEvent& r) {
    return l.position != r.position ? l.position < r.position : l.rank < r.rank;
  });

  // The cursor in characters and the matching byte of the UTF-8 target.
  std::int64_t cursor = 0;
  // Invariant: byte is the offset at which character number cursor starts. Both only move forward,
  // so the target is walked once however many markers there are.
  std::size_t byte = 0;
  for (const MarkerEvent& event : events) {
    // Clamps the position to the target and never goes behind the cursor, so no text is written
    // twice.
    const std::int64_t at = std::max(cursor, std::min(event.position, length));
    const std::size_t from = byte;
    // Steps over whole characters, so a marker cannot land inside one. In "éa" a marker at
    // position 1 moves cursor by 1 and byte by 2.
    for (; cursor < at; ++cursor) byte += utf8_length(static_cast<unsigned char>(target_utf8[byte]));
    out.append(target_utf8.substr(from, byte - from));
    append_marker(out, event, spans);
  }
  // Copies what follows the last marker, or the whole target when there were no events.
  out.append(target_utf8.substr(byte));
}

// The request's texts as UTF-8, each converted once.
struct PromptTexts {
  std::string target;
  std::string before;
  std::string after;

  explicit PromptTexts(const schemas::DocumentPostEditRequest& request)
      : target(base::u32_to_utf8(request.target_text)),
        before(base::u32_to_utf8(request.context_before)),
        after(base::u32_to_utf8(request.context_after)) {}
};

std::string annotated_document(const schemas::DocumentPostEditRequest& request, const PromptTexts& texts) {
  std::string document;
  // The sizes per span are estimates that save reallocations; the string still grows if names or
  // kinds are longer.
  document.reserve(texts.before.size() + texts.after.size() + 2 * texts.target.size() +
                   64 * request.span_metadata.size() + 32 * request.protected_spans.size() +
                   96 * request.command_spans.size() + 32);
  document += texts.before;
  document += "<target>";
  // The length passed is the UTF-32 size, in code points, because the span offsets use that unit;
  // the byte size of texts.target would clip wrongly for non-ASCII text.
  append_annotated_target(document, texts.target, static_cast<std::int64_t>(request.target_text.size()),
                          {request.span_metadata, request.protected_spans, request.command_spans});
  document += "</target>";
  document += texts.after;
  return document;
}

// The visitor handed to for_each_member: overload resolution on the member's type decides between
// a JSON integer and a JSON string.
struct SpanMemberWriter {
  base::JsonWriter& json;

  void operator()(std::string_view name, std::int64_t value) const {
    json.key(name);
    json.integer(value);
  }
  void operator()(std::string_view name, std::string_view value) const {
    json.key(name);
    json.string(value);
  }
};

// An empty list writes nothing, not even its key. Member names and their order come from
// for_each_member, so they are the same in every element.
template <class Span>
void write_spans(base::JsonWriter& json, std::string_view name, const std::vector<Span>& spans) {
  if (spans.empty()) return;
  json.key(name);
  json.begin_array();
  for (const Span& span : spans) {
    json.begin_object();
    schemas::for_each_member(span, SpanMemberWriter{json});
    json.end_object();
  }
  json.end_array();
}

// Leaves the key out for an empty text, so the reader sees an absent member and not an empty one.
void write_text_member(base::JsonWriter& json, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  json.key(name);
  json.string(value);
}

}  // namespace

std::string post_edit_source_label(std::string_view source) { return std::string(source_label(source)); }

std::string attr_escape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  append_attr_escaped(out, value);
  return out;
}

// Does the marking in UTF-8 through the same routine as the prompt and converts the result back,
// so both forms place markers identically.
std::u32string annotate_target_with_spans(std::u32string_view target_text,
                                          const std::vector<schemas::SpanMetadata>& span_metadata,
                                          const std::vector<schemas::ProtectedSpan>& protected_spans,
                                          const std::vector<schemas::CommandSpan>& command_spans) {
  std::string out;
  append_annotated_target(out, base::u32_to_utf8(target_text), static_cast<std::int64_t>(target_text.size()),
                          {span_metadata, protected_spans, command_spans});
  return base::utf8_to_u32(out);
}

std::string build_annotated_document_snapshot(const schemas::DocumentPostEditRequest& request) {
  return annotated_document(request, PromptTexts(request));
}

// Written straight from the request by the JSON writer: the prompt is built
// for every post-edit, and a value tree of it would copy each text again.
std::string build_document_post_edit_user_prompt(const schemas::DocumentPostEditRequest& request) {
  const PromptTexts texts(request);
  // Reuses the texts converted above, so target and contexts are not converted again for the
  // annotated copy.
  const std::string document = annotated_document(request, texts);
  std::string out;
  out.reserve(document.size() + texts.target.size() + texts.before.size() + texts.after.size() +
              kPostEditPromptInstructions.size() + request.custom_instructions.size() +
              64 * request.protected_spans.size() + 128 * request.command_spans.size() + 512);
  // The writer appends to out as it goes, so the calls below fix the member order of the message,
  // and each key must be followed by exactly one value.
  base::JsonWriter json(out, base::JsonLayout::as_given);
  json.begin_object();
  json.key("target_text");
  json.string(texts.target);
  json.key("annotated_document");
  json.string(document);
  json.key("target_span_context");
  json.begin_object();
  json.key("chars_before");
  // These counts are taken from the UTF-32 texts and so are in code points, the unit of the
  // offsets; "é" counts as 1 although its UTF-8 form has 2 bytes.
  json.unsigned_integer(request.context_before.size());
  json.key("chars_after");
  json.unsigned_integer(request.context_after.size());
  json.key("target_chars");
  json.unsigned_integer(request.target_text.size());
  json.end_object();
  json.key("anchor_offset");
  json.integer(request.anchor_offset);
  json.key("context_before");
  json.string(texts.before);
  json.key("context_after");
  json.string(texts.after);
  json.key("max_span_chars");
  json.integer(request.max_span_chars);
  json.key("instructions");
  json.string(kPostEditPromptInstructions);
  write_text_member(json, "custom_instructions", request.custom_instructions);
  // Only protected and command spans are sent as lists of their own; provenance reaches the model
  // through the markers in annotated_document.
  write_spans(json, "protected_spans", request.protected_spans);
  write_spans(json, "command_spans", request.command_spans);
  write_text_member(json, "dispatch_id", request.dispatch_id);
  write_text_member(json, "target_revision", request.target_revision);
  write_text_member(json, "target_hash", request.target_hash);
  json.end_object();
  return out;
}

base::Json build_document_post_edit_prompt_payload(const schemas::DocumentPostEditRequest& request) {
  // Parses the finished text instead of building the object separately, so the two forms cannot
  // drift apart.
  return base::parse_json(build_document_post_edit_user_prompt(request));
}

}  // namespace corvane

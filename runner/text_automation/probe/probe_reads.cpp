#include "runner/text_automation/probe/probe_reads.h"

#include <algorithm>
#include <optional>

#include "base/utf.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/editing_document.h"
#include "runner/text_automation/reads/field_document.h"
#include "runner/text_automation/reads/focus_snapshot.h"
#include "runner/text_automation/selection/document_surface.h"

namespace runner::text_automation {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

namespace {

constexpr const char* kPasswordNotRead = "password field: text not read";

// The element's document, when it has text that may be read.
std::optional<EditingDocument> readableDocument(Accessibility& accessibility, const Element& element,
                                                std::string& error) {
  if (IsPasswordField(accessibility, element)) {
    error = kPasswordNotRead;
    return std::nullopt;
  }
  std::optional<EditingDocument> document = EditingDocument::Read(accessibility, element);
  if (!document) error = "GetText failed";
  return document;
}

bool hasText(Accessibility& accessibility, const Element& element) {
  return element && accessibility.interfaces(element).text;
}

}  // namespace

std::string ElementClassName(Accessibility& accessibility, const Element& element) {
  if (!element) return {};
  const auto attributes = accessibility.attributes(element);
  if (!attributes) return {};
  const auto found = attributes->find("class");
  return found == attributes->end() ? std::string() : found->second;
}

int ElementControlType(Accessibility& accessibility, const Element& element) {
  if (!element) return 0;
  const std::optional<Role> role = accessibility.role(element);
  if (!role) return 0;
  const std::optional<StateSet> states = accessibility.states(element);
  return ControlTypeOf(*role, states && states->editable);
}

PatternRead ReadTextPattern(Accessibility& accessibility, const Element& element) {
  PatternRead read;
  if (!hasText(accessibility, element)) return read;
  read.available = true;
  std::optional<EditingDocument> document = readableDocument(accessibility, element, read.error);
  if (!document) return read;
  read.text = document->characters();
  read.succeeded = true;
  if (const std::optional<DocumentSelection> selection = ReadDocumentSelection(accessibility, *document, element)) {
    read.selection_present = true;
    read.selection_start = selection->start;
    read.selection_end = selection->end;
  }
  return read;
}

PatternRead ReadValuePattern(Accessibility& accessibility, const Element& element) {
  PatternRead read;
  if (!element || !accessibility.interfaces(element).editable_text) return read;
  read.available = true;
  if (IsPasswordField(accessibility, element)) {
    read.error = kPasswordNotRead;
    return read;
  }
  if (const std::optional<std::string> value = accessibility.text(element, 0, -1)) {
    read.text = base::utf8_to_u32(*value);
    read.succeeded = true;
  } else {
    read.error = "get_CurrentValue failed";
  }
  return read;
}

PatternRead ReadCaretWindow(Accessibility& accessibility, const Element& element, int before, int after) {
  PatternRead read;
  if (!hasText(accessibility, element)) return read;
  read.available = true;
  std::optional<EditingDocument> document = readableDocument(accessibility, element, read.selection_error);
  if (!document) return read;
  const std::optional<DocumentSelection> selection = ReadDocumentSelection(accessibility, *document, element);
  if (!selection) {
    read.selection_error = "no selection (caret) on element";
    return read;
  }
  const int caret = selection->start;
  const int start = std::max(0, caret - std::max(0, before));
  const int end = std::min(document->length(), caret + std::max(0, after));
  read.text = document->characters().substr(start, end - start);
  read.succeeded = true;
  read.selection_present = true;
  read.selection_start = read.selection_end = caret - start;
  return read;
}

PatternRead ReadTextChildren(Accessibility& accessibility, const Element& element, std::vector<ChildText>& children) {
  PatternRead read;
  if (!hasText(accessibility, element)) return read;
  read.available = true;
  if (IsPasswordField(accessibility, element)) {
    read.error = kPasswordNotRead;
    return read;
  }
  std::vector<HyperLink> links;
  if (accessibility.interfaces(element).hypertext) {
    std::optional<std::vector<HyperLink>> found = accessibility.links(element);
    if (!found) return read;
    links = std::move(*found);
  }
  for (const HyperLink& link : links) {
    ChildText child;
    child.control_type = ElementControlType(accessibility, link.object);
    child.class_name = ElementClassName(accessibility, link.object);
    std::string ignored;
    if (link.object) {
      if (std::optional<EditingDocument> document = readableDocument(accessibility, link.object, ignored)) {
        child.text = document->characters();
      }
    }
    read.text += child.text;
    children.push_back(std::move(child));
  }
  read.succeeded = true;
  return read;
}

int DocumentTextLength(Accessibility& accessibility, const Element& element) {
  if (!hasText(accessibility, element)) return -1;
  std::string ignored;
  const std::optional<EditingDocument> document = readableDocument(accessibility, element, ignored);
  return document ? document->length() : -1;
}

bool HasReadableText(Accessibility& accessibility, const Element& element) {
  if (!element) return false;
  return !ReadTextPattern(accessibility, element).text.empty() || !ReadValuePattern(accessibility, element).text.empty();
}

std::vector<BracketPlaceholder> ScanPlaceholders(std::u32string_view text) {
  std::vector<BracketPlaceholder> found;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != U'[') {
      ++i;
      continue;
    }
    const std::size_t close = text.find(U']', i + 1);
    if (close == std::u32string_view::npos) break;
    found.push_back(BracketPlaceholder{static_cast<int>(i), static_cast<int>(close + 1),
                                       base::u32_to_utf8(text.substr(i + 1, close - i - 1))});
    i = close + 1;
  }
  return found;
}

ChannelMap PatternReadToMap(const PatternRead& read) {
  ChannelList placeholders;
  for (const BracketPlaceholder& placeholder : ScanPlaceholders(read.text)) {
    placeholders.push_back(ChannelMap{{"start", placeholder.start},
                                      {"end", placeholder.end},
                                      {"content", placeholder.content}});
  }
  ChannelList code_units;
  const std::size_t shown = std::min<std::size_t>(read.text.size(), kCodeUnitLimit);
  for (std::size_t i = 0; i < shown; ++i) code_units.push_back(static_cast<std::int32_t>(read.text[i]));
  return ChannelMap{{"available", read.available},
                    {"succeeded", read.succeeded},
                    {"error", read.error},
                    {"text", base::u32_to_utf8(read.text)},
                    {"textLength", static_cast<std::int32_t>(read.text.size())},
                    {"selectionPresent", read.selection_present},
                    {"selectionStart", read.selection_start},
                    {"selectionEnd", read.selection_end},
                    {"selectionError", read.selection_error},
                    {"placeholders", std::move(placeholders)},
                    {"codeUnits", std::move(code_units)},
                    {"codeUnitLimit", kCodeUnitLimit}};
}

SelectRangeResult SelectRangeViaUia(AutomationContext& context, const Element& element, int start, int end) {
  SelectRangeResult result;
  result.requested_start = start;
  result.requested_end = end;
  if (!element) {
    result.error = "no focused element";
    return result;
  }
  if (start < 0 || end < start) {
    result.error = "invalid range";
    return result;
  }
  Accessibility& accessibility = context.accessibility;
  if (!hasText(accessibility, element) || IsPasswordField(accessibility, element)) {
    result.error = "TextPattern not available";
    return result;
  }
  std::optional<EditingDocument> document = EditingDocument::Read(accessibility, element);
  if (!document) {
    result.error = "get_DocumentRange failed";
    return result;
  }
  // The end moves first, so the start never passes it.
  result.moved_end = std::min(end, document->length());
  result.moved_start = std::min(start, result.moved_end);
  DocumentSelectionSurface surface(context, std::move(*document), element, {});
  if (!surface.select(TextRange{result.moved_start, result.moved_end})) {
    result.error = "Select failed";
    return result;
  }
  result.ok = true;
  if (const std::optional<TextRange> actual = surface.selection()) {
    result.actual_start = actual->start;
    result.actual_end = actual->end;
  }
  return result;
}

ChannelMap SelectResultToMap(const SelectRangeResult& result) {
  return ChannelMap{{"ok", result.ok},
                    {"error", result.error},
                    {"hresult", result.hresult},
                    {"requestedStart", result.requested_start},
                    {"requestedEnd", result.requested_end},
                    {"actualStart", result.actual_start},
                    {"actualEnd", result.actual_end},
                    {"movedStart", result.moved_start},
                    {"movedEnd", result.moved_end}};
}

}  // namespace runner::text_automation

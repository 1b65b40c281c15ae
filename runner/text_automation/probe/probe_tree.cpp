#include "runner/text_automation/probe/probe_tree.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/utf.h"
#include "runner/text_automation/editing_document.h"
#include "runner/text_automation/reads/focus_snapshot.h"

namespace runner::text_automation {

using uiruntime::ChannelMap;

namespace {

// Up to kWalkMaxChildren children, in order; a child that cannot be had is
// left out.
std::vector<Element> childrenOf(Accessibility& accessibility, const Element& element) {
  std::vector<Element> children;
  const int count = accessibility.childCount(element).value_or(0);
  for (int i = 0; i < count && static_cast<int>(children.size()) < kWalkMaxChildren; ++i) {
    if (Element child = accessibility.childAt(element, i)) children.push_back(std::move(child));
  }
  return children;
}

// Children pushed in reverse, so that the first is visited next.
void pushChildren(Accessibility& accessibility, const Element& element, int depth,
                  std::vector<std::pair<Element, int>>& stack) {
  std::vector<Element> children = childrenOf(accessibility, element);
  for (auto child = children.rbegin(); child != children.rend(); ++child) stack.emplace_back(*child, depth + 1);
}

bool embeds(Accessibility& accessibility, const Element& host, const Element& child) {
  if (!accessibility.interfaces(host).hypertext) return false;
  const auto links = accessibility.links(host);
  if (!links) return false;
  return std::any_of(links->begin(), links->end(),
                     [&](const HyperLink& link) { return SameElement(link.object, child); });
}

void describeChosen(Accessibility& accessibility, const Element& chosen, const Element& focused,
                    TextContainerResolution& resolution) {
  resolution.control_type = ElementControlType(accessibility, chosen);
  resolution.class_name = ElementClassName(accessibility, chosen);
  resolution.same_as_focused = SameElement(chosen, focused);
}

// Where the element's own characters lie in the container's document.
void measureChildRange(Accessibility& accessibility, const Element& container, const Element& element,
                       TextContainerResolution& resolution) {
  const std::optional<EditingDocument> document = EditingDocument::Read(accessibility, container);
  if (!document) return;
  for (const EditingDocument::Piece& piece : document->pieces()) {
    if (!piece.element || !SameElement(piece.element, element)) continue;
    if (resolution.child_range_start < 0) resolution.child_range_start = piece.doc_start;
    resolution.child_range_end = piece.doc_start + piece.length;
  }
}

}  // namespace

Element ResolveTextContainer(Accessibility& accessibility, const Element& element,
                             TextContainerResolution& resolution) {
  resolution = TextContainerResolution{};
  if (!element) {
    resolution.error = "no focused element";
    return {};
  }
  const int own_length = DocumentTextLength(accessibility, element);

  // The outermost hypertext host the element is embedded in, through hosts
  // embedded in hosts.
  Element container;
  Element embedded = element;
  for (int depth = 0; depth < kContainerMaxAncestors; ++depth) {
    Element up = accessibility.parent(embedded);
    if (!up || !embeds(accessibility, up, embedded)) break;
    container = up;
    embedded = std::move(up);
  }
  if (container && accessibility.interfaces(container).text) {
    resolution.resolved = true;
    resolution.method = "textChild";
    describeChosen(accessibility, container, element, resolution);
    measureChildRange(accessibility, container, element, resolution);
    return container;
  }

  Element up = element;
  for (int depth = 0; depth < kContainerMaxAncestors; ++depth) {
    up = accessibility.parent(up);
    if (!up) break;
    if (DocumentTextLength(accessibility, up) > own_length) {
      resolution.resolved = true;
      resolution.method = "treeWalk";
      describeChosen(accessibility, up, element, resolution);
      return up;
    }
  }

  resolution.method = "self";
  describeChosen(accessibility, element, element, resolution);
  resolution.same_as_focused = true;
  return element;
}

ChannelMap TextChildToMap(const TextContainerResolution& resolution, const PatternRead& container_read) {
  return ChannelMap{{"resolved", resolution.resolved},
                    {"method", resolution.method},
                    {"controlType", resolution.control_type},
                    {"controlTypeName", ControlTypeName(resolution.control_type)},
                    {"className", resolution.class_name},
                    {"childRangeStart", resolution.child_range_start},
                    {"childRangeEnd", resolution.child_range_end},
                    {"sameAsFocused", resolution.same_as_focused},
                    {"error", resolution.error},
                    {"containerRead", PatternReadToMap(container_read)}};
}

std::vector<DescendantInfo> WalkDescendants(Accessibility& accessibility, const Element& element, int max_count,
                                            int max_depth) {
  std::vector<DescendantInfo> list;
  if (!element) return list;
  std::vector<std::pair<Element, int>> stack{{element, 0}};
  while (!stack.empty() && static_cast<int>(list.size()) < max_count) {
    auto [next, depth] = std::move(stack.back());
    stack.pop_back();
    DescendantInfo info;
    info.depth = depth;
    info.control_type = ElementControlType(accessibility, next);
    info.class_name = ElementClassName(accessibility, next);
    info.name = accessibility.name(next).value_or(std::string());
    const PatternRead read = ReadTextPattern(accessibility, next);
    info.has_text_pattern = read.available;
    info.text_len = static_cast<int>(read.text.size());
    std::u32string real = read.text;
    std::erase(real, U'\uFFFC');
    info.real_len = static_cast<int>(real.size());
    info.snippet = base::u32_to_utf8(std::u32string_view(real).substr(0, kSnippetLength));
    list.push_back(std::move(info));
    if (depth < max_depth) pushChildren(accessibility, next, depth, stack);
  }
  return list;
}

ChannelMap DescendantToMap(const DescendantInfo& info) {
  return ChannelMap{{"depth", info.depth},
                    {"controlType", info.control_type},
                    {"controlTypeName", ControlTypeName(info.control_type)},
                    {"className", info.class_name},
                    {"name", info.name},
                    {"hasTextPattern", info.has_text_pattern},
                    {"textLen", info.text_len},
                    {"realLen", info.real_len},
                    {"snippet", info.snippet}};
}

TextInElement FindTextInElement(Accessibility& accessibility, const Element& element, std::u32string_view needle) {
  TextInElement found;
  if (!element || needle.empty() || !accessibility.interfaces(element).text) return found;
  if (IsPasswordField(accessibility, element)) return found;
  const std::optional<EditingDocument> document = EditingDocument::Read(accessibility, element);
  if (!document) return found;
  found.doc_len = document->length();
  const std::size_t at = std::u32string_view(document->characters()).find(needle);
  if (at == std::u32string_view::npos) return found;
  found.start = static_cast<int>(at);
  found.end = found.start + static_cast<int>(needle.size());
  found.found = true;
  return found;
}

TargetSearch FindTargetInTree(Accessibility& accessibility, const Element& element, std::u32string_view needle) {
  TargetSearch search;
  if (!element) return search;
  std::vector<std::pair<Element, int>> stack{{element, 0}};
  int visited = 0;
  while (!stack.empty() && visited < kWalkMaxCount) {
    auto [next, depth] = std::move(stack.back());
    stack.pop_back();
    ++visited;
    const TextInElement in = FindTextInElement(accessibility, next, needle);
    const int control_type = ElementControlType(accessibility, next);
    search.searched.push_back(ChannelMap{{"depth", depth},
                                         {"controlType", control_type},
                                         {"controlTypeName", ControlTypeName(control_type)},
                                         {"className", ElementClassName(accessibility, next)},
                                         {"docLen", in.doc_len},
                                         {"found", in.found}});
    if (in.found) {
      search.element = next;
      search.depth = depth;
      search.doc_len = in.doc_len;
      search.start = in.start;
      search.end = in.end;
      search.found = true;
      break;
    }
    if (depth < kWalkMaxDepth) pushChildren(accessibility, next, depth, stack);
  }
  return search;
}

}  // namespace runner::text_automation

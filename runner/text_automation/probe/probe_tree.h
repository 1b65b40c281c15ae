#pragma once
// The probe's walks of the tree around the focused element: which element
// holds the text (the text container), what the element's subtree holds,
// and which element below it holds a given text. Every walk is bounded (160
// records or visits, depth 10, 51 children of one element, 12 ancestors);
// an element that vanishes or fails a read mid-walk keeps its initial
// values and the walk goes on.
#include <string>
#include <vector>

#include "runner/text_automation/accessibility.h"
#include "runner/text_automation/probe/probe_reads.h"
#include "uiruntime/channel/channel_value.h"

namespace runner::text_automation {

struct TextContainerResolution {
  bool resolved = false;
  std::string method = "none";  // "textChild", "treeWalk" or "self"
  int control_type = 0;
  std::string class_name;
  // Where the focused element's text lies in the container's document
  // ("textChild" only).
  int child_range_start = -1;
  int child_range_end = -1;
  bool same_as_focused = true;
  std::string error;
};

struct DescendantInfo {
  int depth = 0;
  int control_type = 0;
  std::string class_name;
  std::string name;
  bool has_text_pattern = false;
  int text_len = 0;
  // The length without U+FFFC, and the first 60 characters of that text.
  int real_len = 0;
  std::string snippet;
};

struct TextInElement {
  bool found = false;
  int start = -1;
  int end = -1;
  int doc_len = -1;
};

struct TargetSearch {
  Element element;
  int depth = -1;
  int doc_len = -1;
  int start = -1;
  int end = -1;
  bool found = false;
  uiruntime::ChannelList searched;
};

inline constexpr int kWalkMaxCount = 160;
inline constexpr int kWalkMaxDepth = 10;
inline constexpr int kWalkMaxChildren = 51;
inline constexpr int kContainerMaxAncestors = 12;
inline constexpr int kSnippetLength = 60;

// The element the focused one's text belongs to: the hypertext host it is
// embedded in ("textChild"), else the nearest ancestor with a longer
// document ("treeWalk"), else the element itself ("self"). Empty for no
// element.
Element ResolveTextContainer(Accessibility& accessibility, const Element& element,
                             TextContainerResolution& resolution);
uiruntime::ChannelMap TextChildToMap(const TextContainerResolution& resolution, const PatternRead& container_read);

// Pre-order, depth first.
std::vector<DescendantInfo> WalkDescendants(Accessibility& accessibility, const Element& element, int max_count,
                                            int max_depth);
uiruntime::ChannelMap DescendantToMap(const DescendantInfo& info);

// The first occurrence of `needle` in the element's document.
TextInElement FindTextInElement(Accessibility& accessibility, const Element& element, std::u32string_view needle);
// The first element in pre-order, from `element` down, whose document holds
// `needle`.
TargetSearch FindTargetInTree(Accessibility& accessibility, const Element& element, std::u32string_view needle);

}  // namespace runner::text_automation

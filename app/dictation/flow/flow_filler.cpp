/*
 * Runs a fill as a chain of coroutine steps: read the field, locate its fields, get values, plan
 * the edits, write them, then check the result and build the undo record. Offsets from the read
 * stay in document coordinates throughout, and each edit carries the text it expects to replace.
 * An empty dictation takes a shorter path that skips the mapping request. Undo works from the
 * record alone: it reads the field again, compares it with what the fill wrote, and puts the
 * previous texts back if they match.
 */
#include "app/dictation/flow/flow_filler.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/dictation/flow/flow_field_mapping.h"
#include "app/dictation/flow/flow_template_anchors.h"
#include "app/dictation/undo_check.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {
namespace {

std::int64_t length(TextView text) { return static_cast<std::int64_t>(text.size()); }
std::string count(std::size_t n) { return std::to_string(n); }
std::string number(std::int64_t n) { return std::to_string(n); }

FlowResult failed(std::string_view error) {
  FlowResultFields fields{};
  fields.error = toText(error);
  return FlowResult(std::move(fields));
}

// One name per placeholder, in placeholder order; requestFields relies on this when it indexes
// `labels` by placeholder position.
std::vector<Text> placeholderLabels(const PlaceholderSession& session) {
  std::vector<Text> names;
  for (const auto& placeholder : session->placeholders) names.push_back((*placeholder)->label);
  return disambiguateFieldLabels(names);
}

// Null for a field that has no placeholder or whose index is out of range, so callers must check
// before using it.
const Placeholder* placeholderAt(const PlaceholderSession& session, std::optional<std::int64_t> index) {
  const auto& placeholders = session->placeholders;
  if (!index || *index < 0 || static_cast<std::size_t>(*index) >= placeholders.size()) return nullptr;
  return placeholders[static_cast<std::size_t>(*index)].get();
}

std::vector<Text> optionsOf(const Placeholder& placeholder) {
  return {placeholder->options.begin(), placeholder->options.end()};
}

std::vector<RangeEdit> rangeEdits(const std::vector<FlowFieldEdit>& edits) {
  std::vector<RangeEdit> out;
  out.reserve(edits.size());
  for (const auto& edit : edits) out.push_back(edit.edit);
  return out;
}

// One request per located field of a re-run, with its current value; else
// one per placeholder of the macro.
std::vector<FlowFieldRequest> requestFields(const std::vector<FlowTemplateField>& fields,
                                            const PlaceholderSession& session, const std::vector<Text>& labels,
                                            bool rerun) {
  std::vector<FlowFieldRequest> requests;
  const TextView inserted = session->text;
  if (rerun) {
    for (std::size_t j = 0; j < fields.size(); ++j) {
      const Placeholder* placeholder = placeholderAt(session, fields[j].placeholderIndex);
      // A located field without a placeholder still gets a request, with just its label, current
      // value and position; the default, options and line context come from the placeholder.
      FlowFieldRequest request{.label = fields[j].assignedLabel, .currentValue = fields[j].currentText,
                               .order = static_cast<int>(j)};
      if (placeholder) {
        request.defaultValue = (*placeholder)->default_;
        request.options = optionsOf(*placeholder);
        request.context = placeholderLineContext(inserted, *placeholder);
      }
      requests.push_back(std::move(request));
    }
    return requests;
  }
  const auto& placeholders = session->placeholders;
  for (std::size_t j = 0; j < placeholders.size(); ++j) {
    // Covers placeholders that were not located in the field too. Their values come back from the
    // service but find no field to go to when the edits are planned.
    const Placeholder& placeholder = *placeholders[j];
    requests.push_back({.label = labels[j],
                        .defaultValue = placeholder->default_,
                        .options = optionsOf(placeholder),
                        .order = static_cast<int>(j),
                        .context = placeholderLineContext(inserted, placeholder)});
  }
  return requests;
}

}  // namespace

void FlowFiller::logLine(const FlowLogLine& line) const {
  if (line.debug) {
    debug(line.text);
  } else {
    log_.info(line.text);
  }
}

QCoro::Task<std::optional<FocusedTextInfo>> FlowFiller::readFocusedWindow(std::int64_t length) {
  // The margin applies to each side of the caret: a macro of 300 characters reads 812 before and
  // 812 after. A negative length counts as zero.
  const std::int64_t window = std::max<std::int64_t>(length, 0) + kReadMargin;
  co_return co_await deps_.automation.getFocusedTextInfo(window, window);
}

// `mapper` is held by reference across suspensions, so it must outlive the task; the other
// arguments are owned by the coroutine. Each failure before the write returns without having
// changed the field.
QCoro::Task<FlowResult> FlowFiller::execute(Text dictation, PlaceholderSession session, FlowFieldMapper& mapper,
                                            std::optional<PlaceholderSession> rerun) {
  const Text spoken(base::unicode::strip(dictation));
  // Dictation of whitespace alone counts as empty. This path scans for tokens and does not use
  // `rerun`, so values from an earlier fill are not touched by it.
  if (spoken.empty()) {
    log_.info("Flow: empty dictation, applying defaults to all fields");
    co_return co_await applyDefaults(std::move(session));
  }
  const std::size_t placeholderCount = session->placeholders.size();
  if (placeholderCount == 0) {
    log_.warning("Flow: macro has no placeholders");
    co_return failed("Macro has no placeholders");
  }
  log_.info("Flow: executing with " + count(placeholderCount) + " fields, " + count(spoken.size()) +
            " chars dictated");

  const std::optional<FocusedTextInfo> read = co_await readFocusedWindow(length(session->text));
  if (!read || (*read)->text.empty()) {
    log_.warning("Flow: no focused text or empty field");
    co_return failed("No focused text");
  }
  const FocusedTextInfo& info = *read;

  // A selection scopes the fill only when it holds at least two tokens.
  const bool hasSelection = info->selectionStart != info->selectionEnd;
  const Text selected = info->selectedText();
  // Parsed here just to count tokens, so the base of 0 does not matter. The scan that yields the
  // fields uses the real base further down.
  const std::size_t selectedTokens = parseTemplateFields(selected, 0).size();
  const bool scoped = hasSelection && selectedTokens >= 2;
  // `base` is the document offset of the first character of `area`. The two must change together,
  // or every located field would be shifted by the difference.
  std::int64_t base = info->sliceBase();
  Text area = info->text;
  if (scoped) {
    base = info->selectionStart;
    area = selected;
    log_.info("Flow: scoped to selection (" + count(selected.size()) + " chars at " + number(base) + ")");
  } else if (hasSelection) {
    debug("Flow: ignoring selection (" + count(selected.size()) + " chars, " + count(selectedTokens) +
          " {{}} tokens) \u2014 need \u22652 tokens to scope; using full document instead");
  }

  std::vector<FlowTemplateField> fields;
  bool isRerun = false;
  if (!rerun) {
    // Finding fewer tokens than placeholders is not an error: the located ones are filled and the
    // rest are left out.
    fields = parseTemplateFields(area, base);
    if (fields.empty()) {
      log_.warning("Flow: no {{placeholders}} found and no session for anchor matching");
      co_return failed("Could not find macro placeholders in document");
    }
    if (fields.size() < placeholderCount) {
      log_.warning("Flow: token scan located " + count(fields.size()) + "/" + count(placeholderCount) +
                   " fields \u2014 the rest are outside the read (" + sliceLabel(info) +
                   ") or already filled; their mappings will be dropped");
    }
  } else {
    // On a re-run the tokens are gone, so the fields are found by matching against the earlier
    // macro instead. A partial match is accepted.
    AnchoredFields anchored = matchTemplateAnchors(area, base, *rerun);
    if (anchored.warning) log_.warning(*anchored.warning);
    const std::size_t wanted = (*rerun)->placeholders.size();
    if (!anchored.fields.empty()) {
      if (anchored.fields.size() < wanted) {
        log_.warning("Flow: anchor matching partial \u2014 " + count(anchored.fields.size()) + "/" + count(wanted) +
                     " fields located. Proceeding with partial match; some fields will be invisible.");
      }
      fields = std::move(anchored.fields);
      // Set when anchors matched, not merely when `rerun` was passed. After the fallback to a
      // token scan the fill acts as a first one: requests come from the session's placeholders,
      // and fields without a value take their default instead of keeping their text.
      isRerun = true;
    } else {
      log_.warning("Flow: anchor matching failed completely (0/" + count(wanted) + "), falling back to token scan");
      fields = parseTemplateFields(area, base);
    }
  }
  if (fields.empty()) {
    log_.warning("Flow: could not locate any fields");
    co_return failed("Could not find macro fields in document");
  }
  log_.info("Flow: located " + count(fields.size()) + " fields (rerun=" + (isRerun ? "true" : "false") + ")");

  const std::vector<Text> labels = placeholderLabels(session);
  // The labels given to the fields here are the keys by which reply values are matched to them
  // later, so this has to come before the requests and the plan.
  fields = assignFieldsToPlaceholders(std::move(fields), session, labels);
  std::vector<FlowFieldRequest> requests = requestFields(fields, session, labels, isRerun);
  // The template must match what the fields were found in: the earlier macro for a re-run, the
  // selected part for a scoped fill, else the whole macro. `isRerun` implies that `rerun` holds a
  // value.
  const Text templateText = isRerun ? (*rerun)->text : scoped ? selected : session->text;
  log_.info("Flow: template=" + count(templateText.size()) + " chars, fields=" + count(requests.size()) +
            ", dictation=" + count(spoken.size()) + " chars, docText=" + count(info->text.size()) +
            " chars, hasSelection=" + (hasSelection ? "true" : "false"));

  const auto started = deps_.clock();
  // Optional because it is assigned inside the try block and used after it.
  std::optional<FlowMappingReply> reply;
  try {
    reply = co_await mapper.mapFields(spoken, std::move(requests), templateText);
  } catch (const std::exception& error) {
    log_.error(std::string("Flow: LLM mapping failed: ") + error.what(), "", {}, std::current_exception());
    co_return failed(std::string("Field mapping failed: ") + error.what());
  }
  const auto latency =
      std::chrono::duration_cast<std::chrono::milliseconds>(deps_.clock() - started).count();
  log_.info("Flow: LLM returned " + count(reply->mappings.size()) + " mappings in " + number(latency) +
            "ms (model: " + toUtf8(reply->model) + ")");
  for (const auto& mapping : reply->mappings) {
    debug("Flow mapping: " + base::text_shape(mapping->fieldId) + " \u2192 " +
          (mapping->content ? base::text_shape(*mapping->content) : std::string("null")));
  }

  // Uses the same `info` as the scan, so the expected texts are those that stood in the field
  // before the mapping request. An edit made by the user while waiting is not reflected in them.
  FlowFieldPlan planned = planFlowFieldEdits(fields, reply->mappings, info, session, isRerun);
  if (planned.edits.empty()) {
    // A re-run in which no value differs still returns its mappings and latency along with the
    // error text, unlike the plain failure below.
    if (isRerun) {
      log_.info("Flow: re-run produced 0 edits (all fields unchanged)");
      FlowResultFields unchanged{};
      unchanged.mappings = List<FlowFieldMapping>(std::move(planned.mappings));
      unchanged.totalFields = static_cast<std::int64_t>(placeholderCount);
      unchanged.error = U"No fields changed";
      unchanged.mappingLatencyMs = latency;
      co_return FlowResult(std::move(unchanged));
    }
    log_.info("Flow: no edits to apply (all fields unchanged)");
    co_return failed("No fields changed");
  }
  log_.info("Flow: " + number(planned.filled) + " filled, " + number(planned.defaulted) + " defaulted, " +
            count(planned.edits.size()) + " edits to apply");

  // Copied before the next line moves the edits away. These are the single field edits, needed
  // later to compute the filled text, whereas `plan.writes` may hold merged lines.
  const std::vector<RangeEdit> allEdits = rangeEdits(planned.edits);
  const FlowFieldEdits plan = planFieldEdits(info, std::move(planned.edits));
  if (plan.log) logLine(*plan.log);
  const RangeApplyResult applied = co_await write(plan, info, U"Flow field fill", fields, session);
  if (!applied.success) {
    log_.error("Flow: edit application failed", "", {}, {});
    co_return failed(toUtf8(rangeApplyFailureText(applied).value_or(Text(U"Failed to apply field edits"))));
  }
  const Text filled = applyFieldEdits(plan.regionText, plan.regionStart, allEdits);
  // The end moves by the length change of the whole fill: a region 100-180 with a delta of -15 is
  // checked as 100-165. The outcome is logged and does not affect the result.
  logLine(verifyLineStructure(filled, applied.refreshedInfo, plan.regionStart, plan.regionEnd + applied.delta));
  log_.info("Flow: successfully filled fields");
  FlowResultFields done{};
  done.success = true;
  done.mappings = List<FlowFieldMapping>(std::move(planned.mappings));
  done.totalFields = static_cast<std::int64_t>(placeholderCount);
  done.filledFields = planned.filled;
  done.defaultedFields = planned.defaulted;
  done.fillPlan = buildFillPlan(filled, info, plan);
  done.mappingLatencyMs = latency;
  co_return FlowResult(std::move(done));
}

// Reads the field itself and scans all of the text it gets; a selection does not narrow the scan
// as it does in a dictated fill.
QCoro::Task<FlowResult> FlowFiller::applyDefaults(PlaceholderSession session) {
  const std::optional<FocusedTextInfo> read = co_await readFocusedWindow(length(session->text));
  if (!read || (*read)->text.empty()) {
    log_.warning("Flow: no focused text or empty field");
    co_return failed("No focused text");
  }
  const FocusedTextInfo& info = *read;
  const std::vector<Text> labels = placeholderLabels(session);
  const std::vector<FlowTemplateField> fields =
      assignFieldsToPlaceholders(parseTemplateFields(info->text, info->sliceBase()), session, labels);
  if (fields.empty()) co_return failed("Could not find macro placeholders");

  std::vector<FlowFieldEdit> edits;
  for (const auto& field : fields) {
    // The display default goes in as the replacement and the text now in the field as the expected
    // text, the same shape of edit as in a dictated fill.
    edits.push_back({{field.start, field.end, fieldDisplayText(field, session), info->textBetween(field.start, field.end)},
                     field.placeholderIndex.has_value()});
  }
  const std::vector<RangeEdit> allEdits = rangeEdits(edits);
  const FlowFieldEdits plan = planFieldEdits(info, std::move(edits));
  if (plan.log) logLine(*plan.log);
  const RangeApplyResult applied = co_await write(plan, info, U"Flow defaults", fields, session);
  if (!applied.success) {
    co_return failed(toUtf8(rangeApplyFailureText(applied).value_or(Text(U"Failed to apply defaults"))));
  }
  std::vector<FlowFieldMapping> mappings;
  // One mapping per placeholder, without content, since no value was dictated.
  for (const auto& label : labels) mappings.push_back(FlowFieldMapping({.fieldId = label}));
  FlowResultFields done{};
  done.success = true;
  done.mappings = List<FlowFieldMapping>(std::move(mappings));
  done.totalFields = done.defaultedFields = static_cast<std::int64_t>(session->placeholders.size());
  done.fillPlan = buildFillPlan(applyFieldEdits(plan.regionText, plan.regionStart, allEdits), info, plan);
  co_return FlowResult(std::move(done));
}

// `fields` must not be empty, because its last element places the caret. Both callers return
// earlier when there is nothing to write. The reference arguments live in the caller's frame,
// which waits for this task.
QCoro::Task<RangeApplyResult> FlowFiller::write(const FlowFieldEdits& plan, const FocusedTextInfo& info, Text label,
                                                const std::vector<FlowTemplateField>& fields,
                                                const PlaceholderSession& session) {
  // Captures the last field and the session by value, so the callback does not depend on
  // references to the caller's data. It does use `this`, so the filler must still exist when it
  // runs.
  QueuedFieldEdits::AfterApply park = [this, last = fields.back(), session](const RangeApplyResult& result) {
    return parkCaretAtMacroEnd(result, last, session);
  };
  co_return co_await deps_.edits.apply(plan.writes, info, std::move(label), RecentEditSource::contextualEdit, log_,
                                       std::move(park));
}

QCoro::Task<> FlowFiller::parkCaretAtMacroEnd(RangeApplyResult result, FlowTemplateField lastField,
                                              PlaceholderSession session) {
  // The field's end was measured before the fill. With the edits lying at or before it, the total
  // length change moves it to its new place.
  const std::int64_t floor = lastField.end + result.delta;
  std::int64_t target = floor;
  const auto& placeholders = session->placeholders;
  if (!placeholders.empty() && lastField.placeholderIndex &&
      static_cast<std::size_t>(*lastField.placeholderIndex) == placeholders.size() - 1) {
    // Adds the macro's fixed text after the last placeholder. With a field end of 120, a delta of
    // -15, a macro of 200 characters and a last placeholder ending at 190, the target is 105 + 10
    // = 115.
    target += std::max<std::int64_t>(0, length(session->text) - (*placeholders[placeholders.size() - 1])->end);
  }
  if (result.refreshedInfo) {
    const std::int64_t readEnd = (*result.refreshedInfo)->sliceBase() + length((*result.refreshedInfo)->text);
    // Keeps the caret inside the text read back: a read ending at 110 turns a target of 115 into
    // 110. The check is needed because std::clamp requires its lower bound not to exceed the upper
    // one.
    if (readEnd >= floor) target = std::clamp(target, floor, readEnd);
  }
  const Outcome<Unit> moved = co_await deps_.automation.moveCaretTo(target);
  if (moved.ok()) {
    log_.info("Flow: caret parked at macro end " + number(target));
  } else {
    // The text is already written at this point, so a caret that cannot be moved is logged and the
    // fill still counts as done.
    log_.warning("Flow: failed to park caret at macro end " + number(target) + ": " +
                 toUtf8(moved.failure().message()));
  }
}

QCoro::Task<FlowUndoOutcome> FlowFiller::undo(FlowUndoInfo plan) {
  // A record with pieces came from several separate writes, and its own fields describe just the
  // first of them.
  if (!plan->pieces.empty()) co_return co_await undoWrites(plan);
  const std::int64_t start = plan->start;
  const std::int64_t end = start + length(plan->afterText);
  debug("Flow undo: verifying (start=" + number(start) + ", endOffset=" + number(end) + ")");
  // The window is centred on the caret, not on the filled region. If the caret has moved far away,
  // the region may fall outside the read and the undo is reported as stale.
  const std::optional<FocusedTextInfo> read = co_await readFocusedWindow(length(plan->afterText));
  if (!read) {
    log_.warning("Flow undo: could not read focused text");
    co_return FlowUndoOutcome::transientError;
  }
  // A failed read above is transient, while an uncovered or changed region is stale. Nothing is
  // written in either case.
  switch (checkUndo(*read, start, plan->afterText)) {
    case UndoCheck::notCovered:
      log_.warning("Flow undo: stale \u2014 filled region not covered by the current read (" + sliceLabel(*read) +
                   ", undo=" + number(start) + "-" + number(end) + ")");
      co_return FlowUndoOutcome::stale;
    case UndoCheck::changed:
      log_.warning("Flow undo: stale \u2014 text at position has changed");
      co_return FlowUndoOutcome::stale;
    case UndoCheck::ok:
      break;
  }
  // Named: g++ 12 cannot build a braced list inside a co_await.
  std::vector<RangeEdit> write(1, RangeEdit{start, end, plan->previousText, plan->afterText});
  co_return co_await revert(std::move(write), *read);
}

QCoro::Task<FlowUndoOutcome> FlowFiller::revert(std::vector<RangeEdit> writes, FocusedTextInfo read) {
  // No callback is passed, so an undo does not park the caret as a fill does.
  const RangeApplyResult applied = co_await deps_.edits.apply(std::move(writes), read, U"Flow undo", std::nullopt, log_);
  if (!applied.success) {
    log_.warning("Flow undo: apply failed");
    co_return FlowUndoOutcome::transientError;
  }
  log_.info("Flow undo: successfully reverted");
  co_return FlowUndoOutcome::success;
}

QCoro::Task<FlowUndoOutcome> FlowFiller::undoWrites(const FlowUndoInfo& plan) {
  // Rebuilds the full list from the record's own fields plus its pieces. The starts already
  // include the shifts of earlier writes, so they fit the field as it stands after the fill.
  std::vector<RangeEdit> writes(1, RangeEdit{plan->start, plan->start + length(plan->afterText), plan->previousText,
                                             plan->afterText});
  for (const auto& piece : plan->pieces) {
    writes.push_back({piece->start, piece->start + length(piece->afterText), piece->previousText, piece->afterText});
  }
  // The read must span all the runs, so its length is the distance from the lowest start to the
  // highest end.
  std::int64_t lo = writes.front().start;
  std::int64_t hi = writes.front().end;
  for (const auto& write : writes) {
    lo = std::min(lo, write.start);
    hi = std::max(hi, write.end);
  }
  const std::optional<FocusedTextInfo> read = co_await readFocusedWindow(hi - lo);
  if (!read) {
    log_.warning("Flow undo: could not read focused text");
    co_return FlowUndoOutcome::transientError;
  }
  // Each run is checked before any is reverted. One that has changed or is not covered stops the
  // whole undo, so the field is not left half restored.
  for (const auto& write : writes) {
    if (checkUndo(*read, write.start, write.expectedText) != UndoCheck::ok) {
      log_.warning("Flow undo: stale \u2014 a filled run has changed (" + number(write.start) + "-" +
                   number(write.end) + ")");
      co_return FlowUndoOutcome::stale;
    }
  }
  co_return co_await revert(std::move(writes), *read);
}

}  // namespace app

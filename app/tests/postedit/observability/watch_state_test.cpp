// How reads change a watch: edits against the baseline, dictated ranges and
// their writers, the rebaseline test, the pending-edit cap, settling, and the
// state's update, end and capacity rules.
#include "app/postedit/observability/watch_state.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/tests/postedit/observability/watch_fixture.h"

namespace app {
namespace {

using namespace edit_watch;
using namespace edit_watch_test;

// Inserts "very " at offset 11 of a 24 code point sentence that is dictated throughout, and checks
// the event, the counters, the new baseline and the spans that result.
TEST(ApplySnapshot, DiffsAgainstTheBaselineAndMovesTheDictatedSpans) {
  CountingIds ids;
  const EditObservation watch = anchoredWatch(U"Patient is stable today.", {span(0, U"Patient is stable today.")});
  // No baseline: nothing changes.
  const EditObservation bare = with(watch, [](EditObservationFields& f) { f.baselineText.reset(); });
  // The whole watch is compared, so even a counter that moved would fail this.
  EXPECT_EQ(applySnapshot(bare, read(U"other", at(1)), idMaker(ids)), bare);
  // The same text: no event, counters as they were.
  const EditObservation same = applySnapshot(watch, read(U"Patient is stable today.", at(1)), idMaker(ids));
  EXPECT_TRUE(same->pendingEdits.empty());
  EXPECT_EQ(same->counters, watch->counters);

  const EditObservation edited =
      applySnapshot(watch, read(U"Patient is very stable today.", at(2)), idMaker(ids));
  // Only the inserted text is reported, not the sentence around it. Nothing was removed, so the
  // original text is empty.
  ASSERT_EQ(edited->pendingEdits.size(), 1u);
  const ProviderEditEvent& event = edited->pendingEdits[0];
  EXPECT_EQ(toUtf8(event->originalText), "");
  EXPECT_EQ(toUtf8(event->editedText), "very ");
  // An insertion has no old text of its own. Writer and session come from the dictated span it
  // landed in.
  EXPECT_EQ(event->writer, EditedTextWriter::dareduziv);
  EXPECT_EQ(toUtf8(event->originSessionUuid), "s-1");
  // The sentence is shorter than the 400 code point context, so all of the new text is kept.
  EXPECT_EQ(toUtf8(event->context), "Patient is very stable today.");
  EXPECT_EQ(edited->counters->observedTokens, 1);
  // The baseline moves on to the text just read, so a later read is not charged with the same edit
  // again.
  EXPECT_EQ(toUtf8(*edited->baselineText), "Patient is very stable today.");
  // The insertion split the span: the inserted words belong to nobody.
  ASSERT_EQ(edited->dictated->spans.size(), 2u);
  // The first piece keeps 0 to 11. The second began at 11 and ended at 24; both ends move by the 5
  // inserted code points, giving 16 to 29.
  EXPECT_EQ(edited->dictated->spans[0]->end, 11);
  EXPECT_EQ(edited->dictated->spans[1]->start, 16);
  EXPECT_EQ(edited->dictated->spans[1]->end, 29);
}

// One of two spaces goes, so "b" moves from 3 to 2. Without that shift the span would point past
// its word, and later edits would be credited to the wrong text.
TEST(ApplySnapshot, AWhitespaceOnlyChangeMakesNoEventButMovesTheSpans) {
  CountingIds ids;
  const EditObservation watch = anchoredWatch(U"a  b", {span(3, U"b")});
  const EditObservation applied = applySnapshot(watch, read(U"a b", at(1)), idMaker(ids));
  EXPECT_TRUE(applied->pendingEdits.empty());
  ASSERT_EQ(applied->dictated->spans.size(), 1u);
  EXPECT_EQ(applied->dictated->spans[0]->start, 2);
  EXPECT_EQ(applied->dictated->spans[0]->end, 3);
}

// Covers the cases in which a change is too large to be treated as an edit, each next to a similar
// one that is still accepted.
TEST(ShouldRebaseline, ClearedFieldsLostCoverageAndLongChanges) {
  // Two spans of 50 where 10 of the 100 dictated code points survive.
  std::u32string first;
  std::u32string second;
  for (int i = 0; i < 5; ++i) {
    first += U"aaaaaaaaa ";
    second += U"bbbbbbbbb ";
  }
  const std::u32string baseline = first + second;
  const std::u32string after = U"aaaaaaaaa zzz";
  // The texts share only their first 10 code points, so the second span is lost whole and the
  // first nearly so. The same loss within a single span, as in the next check, does not ask for a
  // rebaseline: rewriting one dictation can still be an edit.
  EXPECT_TRUE(shouldRebaseline(baseline, after, rangesOf({span(0, first), span(50, second)}), 0));
  EXPECT_FALSE(shouldRebaseline(baseline, after, rangesOf({span(0, baseline)}), 0));

  // A field holding only whitespace counts as cleared, even with no dictated ranges.
  EXPECT_TRUE(shouldRebaseline(U"some text", U"  ", {}, 0));
  EXPECT_FALSE(shouldRebaseline(U"some text", U"some text", {}, 0));
  // With no ranges given, only the length of the change decides. Replacing 2001 code points is too
  // long, while substr(1) trims both sides to 2000, which is still accepted.
  const std::u32string middle(2001, U'x');
  const std::u32string replaced(2001, U'y');
  EXPECT_TRUE(shouldRebaseline(U"head " + middle + U" tail", U"head " + replaced + U" tail", {}, 0));
  EXPECT_FALSE(shouldRebaseline(U"head " + middle.substr(1) + U" tail", U"head " + replaced.substr(1) + U" tail", {}, 0));

  // Through applySnapshot: a rebaseline sets the flag and keeps the baseline.
  CountingIds ids;
  const EditObservation watch = anchoredWatch(U"Cleared soon", {span(0, U"Cleared soon")});
  const EditObservation applied = applySnapshot(watch, read(U"", at(1)), idMaker(ids));
  // Emptying the field is not reported as a deletion. The flag leaves the decision to a later
  // read, and the old baseline stays until then.
  EXPECT_TRUE(applied->needsRebaseline);
  EXPECT_TRUE(applied->pendingEdits.empty());
  EXPECT_EQ(toUtf8(*applied->baselineText), "Cleared soon");
}

// Checks how an event takes its writer, session, correction and trigger from the spans its
// baseline range touches. "Hello" covers 0 to 5 and "world" 6 to 11, so the chosen range decides
// which of them count.
TEST(BuildEditEvent, WriterSessionCorrectionsAndTrigger) {
  const std::u32string text = U"Hello world";
  SpanCorrection spelled({.correctedText = U"world", .rawSttText = U"wurld", .layer = CorrectionLayer::spellcheck});
  DictatedSpan dictated = span(0, U"Hello");
  // The empty session is deliberate input for the fallback checked below. The correction and the
  // scratchpad flag sit on this span alone.
  DictatedSpanFields postEdited = span(6, U"world", DictatedTextWriter::backgroundPostEdit, U"").fields();
  postEdited.corrections = {spelled};
  postEdited.arrivedViaScratchpad = true;
  const DictatedRanges ranges = rangesOf({dictated, DictatedSpan(postEdited)});
  // The watch gets no spans of its own, so what the events say about spans can come only from the
  // `ranges` argument.
  const EditObservation watch = anchoredWatch(text, {});
  const ObservedTextSnapshot snapshot = read(U"Hi there", at(5));
  // Varies only the baseline side. The current side stays 0 to 8, the full length of "Hi there",
  // and originalText is cut from the same offsets so that range and text agree.
  const auto eventFor = [&](std::int64_t start, std::int64_t end) {
    return buildEditEvent(watch,
                          DetectedProviderEdit({.baselineStart = start,
                                                .baselineEnd = end,
                                                .currentStart = 0,
                                                .currentEnd = 8,
                                                .originalText = text.substr(static_cast<std::size_t>(start),
                                                                            static_cast<std::size_t>(end - start)),
                                                .editedText = U"Hi there"}),
                          snapshot, ranges, U"e-1");
  };
  const ProviderEditEvent both = eventFor(0, 11);
  // The range 0 to 11 touches spans by two different writers, so neither is credited alone.
  EXPECT_EQ(both->writer, EditedTextWriter::mixed);
  // Only "Hello" names a session, and that one is preferred to the watch's own.
  EXPECT_EQ(toUtf8(both->originSessionUuid), "s-1");
  ASSERT_TRUE(both->changedCorrection.has_value());
  EXPECT_EQ(toUtf8((*both->changedCorrection)->rawSttText), "wurld");
  // The spellcheck flag follows the layer of the correction on "world". No touched span has a
  // phonetic one, so the other flag stays false.
  EXPECT_TRUE(both->injectionHadSpellcheck);
  EXPECT_FALSE(both->injectionHadPhoneticCorrection);
  // One touched span that came through the scratchpad is enough to set the trigger.
  EXPECT_EQ(both->trigger, std::optional<Text>(U"scratchpad_transfer"));

  const ProviderEditEvent postEditOnly = eventFor(6, 11);
  EXPECT_EQ(postEditOnly->writer, EditedTextWriter::backgroundPostEdit);
  // The span carries no session: the watch's.
  EXPECT_EQ(toUtf8(postEditOnly->originSessionUuid), "watch-session");

  // With no ranges there is no span to ask, so the writer is unknown, and correction and trigger
  // stay unset rather than being guessed.
  const ProviderEditEvent nobody = buildEditEvent(
      watch, DetectedProviderEdit({.baselineStart = 5, .baselineEnd = 6, .currentStart = 2, .currentEnd = 3,
                                   .originalText = U" ", .editedText = U" "}),
      snapshot, rangesOf({}), U"e-2");
  EXPECT_EQ(nobody->writer, EditedTextWriter::unknown);
  EXPECT_FALSE(nobody->changedCorrection.has_value());
  EXPECT_FALSE(nobody->trigger.has_value());

  // The context: 400 code points centred on the edit.
  const std::u32string longText(1000, U'k');
  // The edit at 600 has more than 200 code points on either side, so neither end of the text
  // shortens the window. Only its size is checked.
  const ProviderEditEvent centred = buildEditEvent(
      watch, DetectedProviderEdit({.baselineStart = 0, .baselineEnd = 0, .currentStart = 600, .currentEnd = 601,
                                   .originalText = U"", .editedText = U"k"}),
      read(longText, at(6)), rangesOf({}), U"e-3");
  EXPECT_EQ(centred->context.size(), 400u);
}

// Offset 8 lies just after "Stable. ", where a new sentence would begin, so text typed there is
// not an edit of the dictation, although it falls inside the span. Offset 14 directly follows
// "Follow" and does count.
TEST(DictatedSpansTouching, AnInsertionAfterASentenceEndTouchesNothing) {
  const DictatedRanges ranges = rangesOf({span(0, U"Stable. Follow up.")});
  EXPECT_TRUE(dictatedSpansTouching(ranges, 8, 8).empty());
  EXPECT_EQ(dictatedSpansTouching(ranges, 14, 14).size(), 1u);
  EXPECT_EQ(dictatedSpansTouching(ranges, 2, 5).size(), 1u);
  // The span ends at 18, exclusive, so a range that starts there lies outside it.
  EXPECT_TRUE(dictatedSpansTouching(ranges, 18, 20).empty());
}

// The arguments after the span are the start and end of the replaced range and the length of the
// new text. The result holds the surviving pieces in the new coordinates: none, one or two.
TEST(AdjustForReplacement, MovesSplitsCutsAndDropsPieces) {
  const DictatedSpan word = span(10, U"word.");
  // Deleting "word" leaves ".", which holds no letter or digit.
  EXPECT_TRUE(adjustForReplacement(word, 10, 14, 0).empty());
  // Before it: moved; after it: untouched.
  const std::vector<DictatedSpan> moved = adjustForReplacement(word, 0, 2, 5);
  ASSERT_EQ(moved.size(), 1u);
  // Two code points replaced by five shift what follows by 3, so 10 becomes 13.
  EXPECT_EQ(moved[0]->start, 13);
  // An insertion exactly at the end, 15, neither moves nor extends the span.
  EXPECT_EQ(adjustForReplacement(word, 15, 15, 3), std::vector<DictatedSpan>{word});
  // An insertion strictly inside splits it, and the texts are cut.
  const DictatedSpan sentence = span(0, U"alpha beta");
  const std::vector<DictatedSpan> split = adjustForReplacement(sentence, 5, 5, 4);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(toUtf8(split[0]->text), "alpha");
  // Four code points inserted at 5 push the second piece from 5 to 9, and its end from 10 to 14.
  // The space stays with "beta".
  EXPECT_EQ(split[1]->start, 9);
  EXPECT_EQ(split[1]->end, 14);
  EXPECT_EQ(toUtf8(split[1]->text), " beta");
  // A span whose text no longer matches its length keeps empty texts.
  DictatedSpanFields stale = sentence.fields();
  // The span now claims 20 code points while its text has 10, so offsets can no longer be used to
  // cut that text. The pieces are still kept, without text, and not dropped for lacking letters.
  stale.end = 20;
  const std::vector<DictatedSpan> staleSplit = adjustForReplacement(DictatedSpan(stale), 5, 8, 0);
  ASSERT_EQ(staleSplit.size(), 2u);
  EXPECT_TRUE(staleSplit[0]->text.empty());
  // Removing 5 to 8 shifts the end from 20 to 17.
  EXPECT_EQ(staleSplit[1]->end, 17);
}

// Fills the list exactly to its limit, then adds one more. Event e0 gives way to e200, the rest
// keep their order, and the loss is counted so that it does not go unnoticed.
TEST(AppendPendingEdits, KeepsTheNewest200AndCountsTheDropped) {
  const EditObservation watch = anchoredWatch(U"x", {});
  std::vector<ProviderEditEvent> events;
  for (int i = 0; i < 201; ++i) {
    events.push_back(ProviderEditEvent({.editId = toText("e" + std::to_string(i))}));
  }
  // Leaves out the last event: 200 fit without a drop, so the limit itself is allowed.
  const EditObservation full = appendPendingEdits(watch, std::vector<ProviderEditEvent>(events.begin(), events.end() - 1));
  EXPECT_EQ(full->pendingEdits.size(), 200u);
  EXPECT_EQ(full->counters->droppedEditEvents, 0);
  const EditObservation over = appendPendingEdits(full, {events.back()});
  ASSERT_EQ(over->pendingEdits.size(), 200u);
  EXPECT_EQ(over->counters->droppedEditEvents, 1);
  EXPECT_EQ(toUtf8(over->pendingEdits[0]->editId), "e1");
  EXPECT_EQ(toUtf8(over->pendingEdits[199]->editId), "e200");
}

// A settled text is due after 30 seconds of quiet. While a newer candidate is waiting, it is held
// back until 120 seconds after settling, so constant typing cannot put it off for ever.
TEST(IsSettleDue, ThirtySecondsWithoutACandidateOr120AfterSettling) {
  const EditObservation settled = with(anchoredWatch(U"a", {}), [](EditObservationFields& f) {
    f.settled = read(U"b", at(0));
    f.settledSince = at(0);
  });
  EXPECT_FALSE(isSettleDue(settled, atSeconds(29)));
  EXPECT_TRUE(isSettleDue(settled, atSeconds(30)));
  // The candidate was seen at 20 s, but the 120 seconds still run from settledSince, which is 0.
  const EditObservation changing =
      with(settled, [](EditObservationFields& f) { f.candidate = read(U"c", atSeconds(20)); });
  EXPECT_FALSE(isSettleDue(changing, atSeconds(119)));
  EXPECT_TRUE(isSettleDue(changing, atSeconds(120)));
  // With nothing settled there is nothing to commit, however late it is.
  EXPECT_FALSE(isSettleDue(anchoredWatch(U"a", {}), atSeconds(500)));
}

// Follows one watch through eight reads: a changed text is first a candidate, then settled, and
// becomes an event only once it has stayed settled. The result of each call is fed into the next,
// so the order and times of the reads matter.
TEST(ObserveSnapshot, ACandidateSettlesAfterThreeUnchangedSeconds) {
  CountingIds ids;
  const EditObservation watch = anchoredWatch(U"the cat sat", {span(0, U"the cat sat")});
  EditObservation w = observeSnapshot(watch, read(U"the dog sat", at(0)), false, idMaker(ids));
  ASSERT_TRUE(w->candidate.has_value());
  w = observeSnapshot(w, read(U"the dog sat", at(2900)), false, idMaker(ids));
  // A repeated read of the same text keeps the time of its first sighting. If each read renewed
  // it, a candidate read often enough would never settle.
  EXPECT_EQ((*w->candidate)->observedAt, at(0));
  EXPECT_FALSE(w->settled.has_value());
  w = observeSnapshot(w, read(U"the dog sat", at(3000)), false, idMaker(ids));
  EXPECT_FALSE(w->candidate.has_value());
  ASSERT_TRUE(w->settled.has_value());
  // The settled time is that of the confirming read, 3000, not of the first sighting at 0. The 30
  // second wait starts from there.
  EXPECT_EQ(*w->settledSince, at(3000));
  // Settling alone makes no event, which leaves time for the user to undo the change.
  EXPECT_TRUE(w->pendingEdits.empty());
  // Back to the baseline while settled: a candidate, which settles back and
  // clears the settled read.
  w = observeSnapshot(w, read(U"the cat sat", at(4000)), false, idMaker(ids));
  ASSERT_TRUE(w->candidate.has_value());
  w = observeSnapshot(w, read(U"the cat sat", at(7000)), false, idMaker(ids));
  EXPECT_FALSE(w->settled.has_value());
  EXPECT_FALSE(w->settledSince.has_value());
  // Settled again, then committed by the read 30 s later.
  w = observeSnapshot(w, read(U"the dog sat", at(8000)), false, idMaker(ids));
  w = observeSnapshot(w, read(U"the dog sat", at(11000)), false, idMaker(ids));
  w = observeSnapshot(w, read(U"the dog sat", at(41000)), false, idMaker(ids));
  ASSERT_EQ(w->pendingEdits.size(), 1u);
  EXPECT_EQ(toUtf8(w->pendingEdits[0]->editedText), "dog");
  // Each of the eight reads counts as a success, including those that only repeated a text.
  EXPECT_EQ(w->counters->uiaReadSuccesses, 8);
}

// Each bad read is applied to the same starting watch, so every failure count begins afresh and
// should be 1.
TEST(ObserveSnapshot, ReadsThatCannotBeValidatedOnlyCount) {
  CountingIds ids;
  const EditObservation watch =
      with(anchoredWatch(U"abc", {span(0, U"abc")}), [](EditObservationFields& f) { f.rootWindowHandle = 7; });
  // A read of 20001 code points is refused before it is counted as an attempt.
  const EditObservation tooLong = observeSnapshot(watch, read(std::u32string(20001, U'a'), at(1)), false, idMaker(ids));
  EXPECT_EQ(tooLong->counters->validationFailures, 1);
  EXPECT_EQ(tooLong->counters->uiaReadAttempts, 0);
  ObservedTextSnapshotFields other = read(U"abc", at(1)).fields();
  // The read names window 8 while the watch belongs to window 7, so the same key and text are not
  // enough.
  other.rootWindowHandle = 8;
  EXPECT_EQ(observeSnapshot(watch, ObservedTextSnapshot(other), false, idMaker(ids))->counters->validationFailures, 1);
  // A partial read does count as an attempt, unlike the one that was too long, but it leaves the
  // baseline alone. Taking "ab" as the whole field would look like a deleted "c".
  const EditObservation partial =
      observeSnapshot(watch, read(U"ab", at(1), U"field-1", EditObservationMode::warmHeartbeat, false), false,
                      idMaker(ids));
  EXPECT_EQ(partial->counters->validationFailures, 1);
  EXPECT_EQ(partial->counters->uiaReadAttempts, 1);
  EXPECT_EQ(partial->baselineText, watch->baselineText);
}

// A new watch has only a pending write and learns from its first read where that text landed. The
// second half removes the text again and compares a verified watch with an unverified one.
TEST(Rebaseline, PlacesPendingWritesAndEndsAVerifiedWatchWhoseTextIsGone) {
  CountingIds ids;
  EditObservation fresh = newWatch({.id = U"w", .focusKey = U"field-1", .rootWindowHandle = std::nullopt,
                                    .originSessionUuid = U"s", .at = at(0)});
  fresh = addPendingWrite(fresh, PendingDictatedWrite({.text = U" blood pressure normal", .startHint = 6}));
  const EditObservation anchored = observeSnapshot(fresh, read(U"Exam: blood pressure normal", at(1)), false, idMaker(ids));
  EXPECT_FALSE(anchored->needsRebaseline);
  // A write that has been placed is taken off the list, so later reads do not place it again.
  EXPECT_TRUE(anchored->pendingWrites.empty());
  ASSERT_EQ(anchored->dictated->spans.size(), 1u);
  // The leading space is trimmed; the remaining 21 code points cover 6 to 27 of the field.
  EXPECT_EQ(anchored->dictated->spans[0]->start, 6);
  EXPECT_EQ(anchored->dictated->spans[0]->end, 27);

  // The dictated text deleted: a verified watch ends, an unverified one only
  // counts a failed validation.
  const EditObservation gone = observeSnapshot(anchored, read(U"Exam: ", at(2)), true, idMaker(ids));
  EXPECT_EQ(gone->endReason, std::optional(EditObservationEndReason::fieldReplaced));
  // Only hasVerifiedRead differs from the watch above. Without a verified read, the missing text
  // may mean that the field was never read properly, so the watch goes on.
  const EditObservation unverified = with(anchored, [](EditObservationFields& f) { f.hasVerifiedRead = false; });
  const EditObservation counted = observeSnapshot(unverified, read(U"Exam: ", at(2)), true, idMaker(ids));
  EXPECT_FALSE(counted->endedAt.has_value());
  EXPECT_EQ(counted->counters->validationFailures, unverified->counters->validationFailures + 1);
}

// A write goes at its hinted place or, if it is long enough to be distinctive, at the only match
// nearby. Anything less certain stays unplaced, since a wrong place would credit dictation with
// foreign text.
TEST(LocateDictatedWrite, ExactPositionOrAUniqueNearbyOccurrence) {
  const std::u32string twenty = U"twenty characters!!!";
  ASSERT_EQ(twenty.size(), 20u);
  // Overwrites dots rather than inserting, so the text stays 2000 long and the needle starts
  // exactly at `position`.
  const auto textWith = [&](std::size_t position, TextView needle) {
    std::u32string text(2000, U'.');
    text.replace(position, needle.size(), needle);
    return text;
  };
  const auto write = [](TextView text, std::optional<std::int64_t> hint) {
    return PendingDictatedWrite({.text = Text(text), .startHint = hint});
  };
  // An empty `start` means that the write must not be placed.
  struct Case {
    const char* name;
    std::u32string text;
    PendingDictatedWrite write;
    std::optional<std::int64_t> start;
  };
  // Holds the phrase at 1000 and 1300. For the hint 1100 both lie within reach, and the nearer one
  // is not preferred: two candidates mean no placement. Without a hint the whole text is searched,
  // and again the match must be the only one.
  std::u32string twice = textWith(1000, twenty);
  twice.replace(1300, twenty.size(), twenty);
  // Reach lies between the tested distances: 300 is accepted and 600 is not. In the last case
  // trimming one space also moves the expected place from 100 to 101, which is why a short write
  // is accepted there but not in the second case.
  const std::array cases{
      Case{"short write at its place", textWith(100, U"ok"), write(U"ok", 100), 100},
      Case{"short write moved by one", textWith(101, U"ok"), write(U"ok", 100), std::nullopt},
      Case{"long write moved by 300", textWith(1300, twenty), write(twenty, 1000), 1300},
      Case{"long write moved by 600", textWith(1600, twenty), write(twenty, 1000), std::nullopt},
      Case{"two occurrences within reach", twice, write(twenty, 1100), std::nullopt},
      Case{"no hint, once", textWith(700, twenty), write(twenty, std::nullopt), 700},
      Case{"no hint, twice", twice, write(twenty, std::nullopt), std::nullopt},
      Case{"leading space trimmed", textWith(101, U"ok"), write(U" ok", 100), 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from empty ranges leaves the new write as the only span.
    const std::optional<DictatedRanges> placed = locateDictatedWrite(DictatedRanges(), c.write, c.text);
    ASSERT_EQ(placed.has_value(), c.start.has_value());
    // Both sides agree on presence by now, so beyond this point c.start has a value.
    if (!placed) continue;
    ASSERT_EQ(placed->fields().spans.size(), 1u);
    EXPECT_EQ(placed->fields().spans[0]->start, *c.start);
  }
  // Placed over an older span: the older keeps only what lies outside.
  const std::optional<DictatedRanges> over =
      locateDictatedWrite(rangesOf({span(0, U"alpha beta gamma")}), write(U"beta", 6), U"alpha beta gamma");
  ASSERT_TRUE(over.has_value());
  // "beta" takes 6 to 10, which leaves "alpha " before it and " gamma" after it. The new span
  // stands between them, in text order.
  ASSERT_EQ(over->fields().spans.size(), 3u);
  EXPECT_EQ(toUtf8(over->fields().spans[1]->text), "beta");
}

// Checks that storing a ninth watch ends the one stored longest ago, and that ending all watches
// leaves them in the active map.
TEST(EditObservationState, UpdateEndAllAndTheWatchCap) {
  CountingIds ids;
  const EditObservationState empty = stateWith({});
  // Updating a key that has no watch returns an equal state and creates nothing.
  EXPECT_EQ(updateWatch(empty, U"nobody", [](const EditObservation& w) { return w; }), empty);

  EditObservationState state = empty;
  for (int i = 1; i <= 8; ++i) {
    // Storing order and times rise together, so f1 starts as the oldest and f8 as the newest.
    state = putWatch(state, anchoredWatch(U"x", {}, toText("f" + std::to_string(i))), at(i), idMaker(ids));
  }
  // Dictation into the first again stores it as the newest: the ninth field
  // ends the second.
  state = putWatch(state, *state->activeWatches.find(U"f1"), at(20), idMaker(ids));
  state = putWatch(state, anchoredWatch(U"x", {}, U"f9"), at(21), idMaker(ids));
  EXPECT_EQ(state->activeWatches.size(), 8u);
  ASSERT_EQ(state->endedWatches.size(), 1u);
  EXPECT_EQ(toUtf8(state->endedWatches[0]->focusKey), "f2");
  EXPECT_EQ(state->endedWatches[0]->endReason, std::optional(EditObservationEndReason::watchCap));
  // f2 was stored once and then ended, which brings its revision to 2.
  EXPECT_EQ(state->endedWatches[0]->revision, 2);

  const EditObservationState updated =
      updateWatch(state, U"f3", [](const EditObservation& w) { return w; });
  // f3 was stored once and updated once. Its revision is 2 although the callback returned the
  // watch as it was.
  EXPECT_EQ(updated->activeWatches.find(U"f3")->fields().revision, 2);

  const EditObservationState disposed = endAllActive(state, at(30), idMaker(ids));
  // The watches are marked as ended in place. The ended list still holds only f2, unlike after
  // endExpired, which moves watches over.
  EXPECT_EQ(disposed->activeWatches.size(), 8u);
  for (const auto& [key, watch] : disposed->activeWatches) {
    EXPECT_EQ(watch->endedAt, std::optional(at(30)));
    EXPECT_EQ(watch->endReason, std::optional(EditObservationEndReason::appDispose));
  }
  EXPECT_EQ(disposed->endedWatches.size(), 1u);
}

// Tests the two limits separately: regular dictation keeps the idle limit away until the hard one
// strikes, then a single injection at 0 lets the idle limit strike first.
TEST(WatchLifetime, HardEndAfterTwoHoursAndIdleEndAfterFifteenMinutes) {
  CountingIds ids;
  EditObservation watch = newWatch({.id = U"w", .focusKey = U"f", .rootWindowHandle = std::nullopt,
                                    .originSessionUuid = U"s", .at = at(0)});
  // Dictation every ten minutes keeps it from idling, never beyond 2 h.
  for (int minute = 10; minute <= 120; minute += 10) {
    watch = recordInjection(watch, {.now = atSeconds(minute * 60.0), .afterText = U"more words"}, idMaker(ids));
  }
  EXPECT_EQ(watch->hardEndsAt, atSeconds(7200));
  // The limit itself still belongs to the lifetime; the watch expires one millisecond later. The
  // last injection was at 7200 s, so idling cannot be the reason.
  EXPECT_FALSE(expiryReason(watch, atSeconds(7200)).has_value());
  EXPECT_EQ(expiryReason(watch, at(7200 * 1000 + 1)), std::optional(EditObservationEndReason::hardLifetime));
  // Tokens count only for injections that carry a commit.
  EXPECT_EQ(watch->counters->injectedTokens, 0);
  // Twelve injections, one every ten minutes, and no read in between to place them.
  EXPECT_EQ(watch->pendingWrites.size(), 12u);

  // Idle time runs from the `now` of the latest injection, so passing 0 sets the limit at 900 s,
  // well before the hard end.
  const EditObservation idle = recordInjection(watch, {.countTokens = true, .now = at(0), .afterText = U"a b"},
                                               idMaker(ids));
  EXPECT_EQ(idle->counters->injectedTokens, 2);
  EXPECT_FALSE(expiryReason(idle, atSeconds(900)).has_value());
  EXPECT_EQ(expiryReason(idle, at(900 * 1000 + 1)), std::optional(EditObservationEndReason::idleLifetime));

  const EditObservationState ended = endExpired(stateWith({idle}), atSeconds(901), idMaker(ids));
  EXPECT_TRUE(ended->activeWatches.empty());
  ASSERT_EQ(ended->endedWatches.size(), 1u);
  EXPECT_EQ(ended->endedWatches[0]->endReason, std::optional(EditObservationEndReason::idleLifetime));
}

// Follows dictated text from the pad to another field: closing with a transfer stores the spans, a
// matching read claims them, and the next observation places them.
TEST(PadWatch, ATransferLeavesItsSpansForTheFieldThatReceivesThem) {
  CountingIds ids;
  const std::u32string padText = U"Follow up in two weeks.";
  const EditObservation pad = anchoredWatch(padText, {span(0, padText)}, kPadFocusKey);
  // The surface follows from the pad's focus key; the fixture does not set it.
  EXPECT_EQ(pad->surface, EditSurface::scratchpad);
  // The fourth argument tells a plain close from a transfer. A plain close leaves nothing to
  // claim.
  const EditObservationState closed = endPadWatch(stateWith({pad}), at(5), false, idMaker(ids));
  EXPECT_EQ(closed->endedWatches[0]->endReason, std::optional(EditObservationEndReason::scratchpadClosed));
  EXPECT_FALSE(closed->pendingTransfer.has_value());

  const EditObservationState transferred = endPadWatch(stateWith({pad}), at(5), true, idMaker(ids));
  ASSERT_TRUE(transferred->pendingTransfer.has_value());
  // The transfer made at 5 ms stays open for 30000 ms, hence 30005.
  EXPECT_EQ((*transferred->pendingTransfer)->expiresAt, at(30005));

  // A partial read claims nothing; a whole-field read holding the text makes
  // the field's watch, which places the span as arrived via the pad.
  int made = 0;
  const auto newId = [&] { return toText("new-" + std::to_string(++made)); };
  const ObservedTextSnapshot partial =
      read(U"Note. " + padText, at(6), U"ehr", EditObservationMode::warmHeartbeat, false);
  // The read does contain the text, so only its partial coverage stops the claim.
  EXPECT_EQ(claimTransfer(transferred, partial, newId, idMaker(ids)), transferred);
  const ObservedTextSnapshot whole = read(U"Note. " + padText, at(6), U"ehr");
  const EditObservationState claimed = claimTransfer(transferred, whole, newId, idMaker(ids));
  // Claiming uses up the transfer, so a second field holding the same text cannot claim it too.
  EXPECT_FALSE(claimed->pendingTransfer.has_value());
  const EditObservation* field = claimed->activeWatches.find(U"ehr");
  ASSERT_NE(field, nullptr);
  // The claim creates the watch but the spans are checked only after this read. "Note. " is 6 code
  // points long, so the pad's text starts at 6.
  const EditObservation observed = observeSnapshot(*field, whole, false, idMaker(ids));
  ASSERT_EQ(observed->dictated->spans.size(), 1u);
  EXPECT_EQ(observed->dictated->spans[0]->start, 6);
  EXPECT_TRUE(observed->dictated->spans[0]->arrivedViaScratchpad);

  // Unclaimed, the transfer is dropped after 30 s.
  EXPECT_FALSE(hasExpired(transferred, at(30005)));
  EXPECT_TRUE(hasExpired(transferred, at(30006)));
  EXPECT_FALSE(endExpired(transferred, at(30006), idMaker(ids))->pendingTransfer.has_value());
}

// Times are measured from lastReadAt, 40 s: a quiet watch is due at 50, and one waiting for a
// rebaseline at 43. The pad's watch is not due even at 500 s.
TEST(IsReadDue, ThreeSecondsWhileBusyTenOtherwiseNeverThePad) {
  const EditObservation quiet = with(anchoredWatch(U"x", {}), [](EditObservationFields& f) { f.lastReadAt = atSeconds(40); });
  EXPECT_FALSE(isReadDue(quiet, atSeconds(49)));
  EXPECT_TRUE(isReadDue(quiet, atSeconds(50)));
  const EditObservation busy = with(quiet, [](EditObservationFields& f) { f.needsRebaseline = true; });
  EXPECT_TRUE(isReadDue(busy, atSeconds(43)));
  EXPECT_FALSE(isReadDue(anchoredWatch(U"x", {}, kPadFocusKey), atSeconds(500)));
}

}  // namespace
}  // namespace app

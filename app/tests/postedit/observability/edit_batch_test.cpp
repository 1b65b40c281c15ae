// What a batch carries, its wire form, what an acknowledged batch removes,
// and the upload back-off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/postedit/observability/edit_observation_api.h"
#include "app/postedit/observability/watch_state.h"
#include "app/tests/postedit/observability/watch_fixture.h"

namespace app {
namespace {

using namespace edit_watch;
using namespace edit_watch_test;

ProviderEditEvent edit(TextView id, TextView watchId) {
  return ProviderEditEvent({.editId = Text(id), .observationId = Text(watchId), .observedAt = at(0),
                            .originalText = U"cat", .editedText = U"dog"});
}

EditObservation watchWithEdits(int index, int edits, bool sentBefore) {
  const Text key = toText("f" + std::to_string(index));
  return with(anchoredWatch(U"x", {}, key), [&](EditObservationFields& f) {
    std::vector<ProviderEditEvent> pending;
    for (int i = 0; i < edits; ++i) pending.push_back(edit(key + U"-e" + toText(std::to_string(i)), f.id));
    f.pendingEdits = List<ProviderEditEvent>(std::move(pending));
    f.revision = 3;
    if (sentBefore) {
      f.sentRevision = 2;
      f.lastSentAt = at(0);
    }
  });
}

TEST(BuildBatch, ChoosesWatchesThatChangedAndOnlyEditsOfWatchesThatTravel) {
  // Nothing changed since the last upload: no batch.
  const EditObservation sent = with(anchoredWatch(U"x", {}), [](EditObservationFields& f) {
    f.sentRevision = 0;
    f.lastSentAt = at(0);
  });
  EXPECT_FALSE(buildBatch(stateWith({sent}), U"app", at(1)).has_value());
  // Changed, sent 59 s ago, open, no edits, tokens unchanged: left out until 60 s.
  const EditObservation changed = with(sent, [](EditObservationFields& f) { f.revision = 1; });
  EXPECT_FALSE(needsUpload(changed, atSeconds(59)));
  EXPECT_TRUE(needsUpload(changed, atSeconds(60)));
  EXPECT_TRUE(needsUpload(with(changed, [](EditObservationFields& f) { f.endedAt = at(1); }), at(1)));

  // 60 watches never sent plus, last, one sent earlier whose edits travel.
  std::vector<EditObservation> ended;
  for (int i = 0; i < 60; ++i) ended.push_back(watchWithEdits(i, 1, false));
  ended.push_back(with(watchWithEdits(60, 2, true), [](EditObservationFields& f) { f.revision = 2; }));
  const std::optional<EditObservationBatch> batch = buildBatch(stateWith({}, ended), U"app", at(1));
  ASSERT_TRUE(batch.has_value());
  ASSERT_EQ((*batch)->observations.size(), 50u);
  EXPECT_EQ(toUtf8((*batch)->observations[49]->focusKey), "f49");
  ASSERT_EQ((*batch)->edits.size(), 52u);
  EXPECT_EQ(toUtf8((*batch)->edits[50]->editId), "f60-e0");

  // 150 eligible edits: the first 100 in watch order.
  const std::optional<EditObservationBatch> many =
      buildBatch(stateWith({watchWithEdits(1, 80, false), watchWithEdits(2, 70, false)}), U"app", at(1));
  ASSERT_TRUE(many.has_value());
  ASSERT_EQ((*many)->edits.size(), 100u);
  EXPECT_EQ(toUtf8((*many)->edits[79]->editId), "f1-e79");
  EXPECT_EQ(toUtf8((*many)->edits[99]->editId), "f2-e19");
}

TEST(ApplySent, MarksWhatWasAcknowledgedAndDropsFinishedEndedWatches) {
  const EditObservation open = watchWithEdits(1, 150, false);
  const EditObservation finished = with(watchWithEdits(2, 0, false), [](EditObservationFields& f) { f.endedAt = at(1); });
  const EditObservationState state = stateWith({open}, {finished});
  const EditObservationBatch batch = *buildBatch(state, U"app", at(2));
  // The open watch changes while the batch is on the way.
  const EditObservationState meanwhile =
      updateWatch(state, U"f1", [](const EditObservation& w) { return w; });
  EditObservationStateFields failedFields = meanwhile.fields();
  failedFields.uploadBackoff = UploadBackoff({.consecutiveFailures = 3, .retryAt = at(100)});
  const EditObservationState acknowledged = applySent(EditObservationState(failedFields), batch, at(3));
  EXPECT_EQ(acknowledged->uploadBackoff, UploadBackoff());
  EXPECT_TRUE(acknowledged->endedWatches.empty());
  const EditObservation& marked = *acknowledged->activeWatches.find(U"f1");
  EXPECT_EQ(marked->sentRevision, std::optional<std::int64_t>(3));
  EXPECT_EQ(marked->revision, 4);
  EXPECT_EQ(marked->pendingEdits.size(), 50u);
  const std::optional<EditObservationBatch> next = buildBatch(acknowledged, U"app", at(4));
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ((*next)->observations.size(), 1u);
  EXPECT_EQ(toUtf8((*next)->edits[0]->editId), "f1-e100");
}

TEST(UploadBackoff, DoublesFromTenSecondsToAtMostFiveMinutes) {
  UploadBackoff backoff;
  const std::vector<int> waits{10, 20, 40, 80, 160, 300, 300};
  TimePoint failedAt = at(0);
  for (std::size_t i = 0; i < waits.size(); ++i) {
    SCOPED_TRACE(i);
    backoff = nextBackoff(backoff, failedAt);
    EXPECT_EQ(backoff->consecutiveFailures, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(*backoff->retryAt, plus(failedAt, Duration::seconds(waits[i])));
    EXPECT_TRUE(isBackoffActive(backoff, plus(failedAt, Duration::seconds(waits[i] - 1))));
    EXPECT_FALSE(isBackoffActive(backoff, plus(failedAt, Duration::seconds(waits[i]))));
    failedAt = *backoff->retryAt;
  }
  EXPECT_FALSE(isBackoffActive(UploadBackoff(), at(0)));
}

TEST(EditObservationBatchJson, WritesTheObservationAndEditObjects) {
  SpanCorrection phonetic({.correctedText = U"dog", .rawSttText = U"dawg", .layer = CorrectionLayer::phonetic});
  EditObservation watch = with(anchoredWatch(U"x", {}), [](EditObservationFields& f) { f.originSessionUuid = U""; });
  ProviderEditEventFields known = edit(U"e1", watch->id).fields();
  known.writer = EditedTextWriter::dareduziv;
  known.changedCorrection = phonetic;
  known.injectionHadPhoneticCorrection = true;
  known.originalText = U"5 mg";
  known.editedText = U"50 mg";
  const EditObservationBatch batch({.appSessionId = U"app-1",
                                    .observations = {watch},
                                    .edits = {ProviderEditEvent(known), edit(U"e2", watch->id)}});
  const base::Json json = editObservationBatchJson(batch, {.appVersion = "1.2.3", .buildChannel = "dev"});
  ASSERT_EQ(json["observations"].size(), 1u);
  const base::Json& o = json["observations"][0];
  EXPECT_EQ(o.begin().key(), "observation_id");
  EXPECT_EQ(o["app_version"], "1.2.3");
  EXPECT_EQ(o["build_channel"], "dev");
  EXPECT_EQ(o["client_source"], "ovelin_dareduziv");
  EXPECT_EQ(o["app_session_id"], "app-1");
  EXPECT_TRUE(o["origin_session_uuid"].is_null());
  EXPECT_TRUE(o["ended_at"].is_null());
  EXPECT_TRUE(o["end_reason"].is_null());
  EXPECT_EQ(o["observation_mode"], "passive");
  EXPECT_EQ(o["started_at"], "2025-12-29T09:20:00.000Z");
  const base::Json& first = json["edits"][0];
  EXPECT_EQ(first["edit_kind"], "numeric");
  EXPECT_EQ(first["pre_edit_writer"], "dareduziv_injection");
  EXPECT_EQ(first["writer_confidence"], "exact");
  EXPECT_EQ(first["character_edit_distance"], 1);
  EXPECT_EQ(first["word_edit_distance"], 1);
  EXPECT_EQ(first["correction_chain"], base::Json::parse(R"({"raw_stt_text":"dawg","layer":"phonetic"})"));
  EXPECT_EQ(first["injection_had_phonetic_correction"], true);
  const base::Json& second = json["edits"][1];
  EXPECT_EQ(second["pre_edit_writer"], "unknown");
  EXPECT_EQ(second["writer_confidence"], "unknown");
  EXPECT_TRUE(second["correction_chain"].is_null());
  EXPECT_TRUE(second["trigger"].is_null());
}

}  // namespace
}  // namespace app

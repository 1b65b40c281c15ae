/*
 * Checks the hook that ties an overlay's undo slot to a batch undoer, using a fake that starts
 * with one batch: the first request undoes it silently, the second only logs.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/postedit/undo_learn_hook.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace {

class FakeLearning : public app::LearnBatchUndo {
 public:
  bool hasLearnBatch() const override { return batches > 0; }
  void undoLastLearnBatch() override { --batches; }
  int batches = 1;
};

TEST(UndoLearnHookTest, UndoesTheLastBatchLogsWhenNoneAndIsSilentOnceDisposed) {
  app::test::RecordedLogging logging;
  app::OverlayLearnUndoSlot slot;
  auto learning = std::make_shared<FakeLearning>();
  app::installUndoLearnHook(slot, learning, logging.service);

  slot.undoLastLearnBatch();
  EXPECT_EQ(learning->batches, 0);
  EXPECT_TRUE(logging.records().empty());

  slot.undoLastLearnBatch();
  ASSERT_EQ(logging.records().size(), 1u);
  EXPECT_EQ(logging.records()[0].message, "Undo requested but no learn batch to undo");
  EXPECT_EQ(logging.records()[0].level, app::LogLevel::fine);

  // A hook holding a strong reference would keep the fake alive with 0 batches and log a second
  // record here, so the unchanged count proves it does not.
  learning.reset();
  slot.undoLastLearnBatch();
  EXPECT_EQ(logging.records().size(), 1u);
}

}  // namespace

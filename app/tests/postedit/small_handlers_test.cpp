#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/chat_delete_confirmation.h"
#include "app/postedit/undo_learn_hook.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace {

TEST(ChatDeleteConfirmationTest, OnlyAnExplicitTrueDeletes) {
  for (const std::optional<bool> result : {std::optional<bool>(true), std::optional<bool>(false),
                                           std::optional<bool>()}) {
    std::vector<std::string> shown;
    int deleted = 0;
    auto dialog = [&](app::ConfirmDialogTexts texts) -> QCoro::Task<std::optional<bool>> {
      shown = {std::string(texts.title), std::string(texts.text), std::string(texts.cancelLabel),
               std::string(texts.confirmLabel)};
      co_return result;
    };
    auto task = app::confirmChatDelete(dialog, [&] { ++deleted; });
    EXPECT_EQ(shown, (std::vector<std::string>{"Delete chat?", "This conversation will be permanently deleted.",
                                               "Cancel", "Delete"}));
    EXPECT_EQ(deleted, result == true ? 1 : 0);
  }
}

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

  learning.reset();
  slot.undoLastLearnBatch();
  EXPECT_EQ(logging.records().size(), 1u);
}

}  // namespace

// The remote-session text target forwards each operation to the MEDITECH
// bridge target or the generic remote one by its routing flag, read at each
// call, and passes the answer back.
#include "app/injection/datasources/citrix_text_datasource.h"

#include <memory>

#include <gtest/gtest.h>

#include "app/scratchpad/pad/buffer_text_datasource.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::testing::awaitTask;

TEST(CitrixTextDatasource, EachOperationFollowsTheRoutingFlagAndPassesItsAnswerBack) {
  test::RecordedLogging logging;
  // Two real targets stand in for the bridge and the remote session.
  const BufferTextDatasourceDeps deps{.ehrTarget = {}, .clipboard = {}, .logging = logging.service};
  auto meditech = std::make_shared<BufferTextDatasource>(deps);
  auto remote = std::make_shared<BufferTextDatasource>(deps);
  bool toMeditech = true;
  CitrixTextDatasource citrix(meditech, remote, [&toMeditech] { return toMeditech; });

  EXPECT_TRUE(*awaitTask(citrix.insertText(U"BP 120")));
  EXPECT_TRUE(*awaitTask(citrix.moveCaretTo(2)));
  toMeditech = false;
  EXPECT_TRUE(*awaitTask(citrix.insertText(U"pulse")));
  EXPECT_TRUE(*awaitTask(citrix.collapseSelectionToEnd()));
  EXPECT_EQ(meditech->text(), U"BP 120");
  EXPECT_EQ(meditech->caret(), 2);
  EXPECT_EQ(remote->text(), U"pulse");

  FocusedTextReadRequestFields request;
  request.kind = FocusedTextReadKind::caretWindow;
  const std::optional<FocusedTextRead> read = *awaitTask(citrix.readFocusedSnapshot(FocusedTextReadRequest(request)));
  ASSERT_TRUE(read && (*read)->info);
  EXPECT_EQ((*(*read)->info)->text, U"pulse");
  toMeditech = true;
  EXPECT_TRUE(*awaitTask(citrix.setSelection(0, 2, std::nullopt)));
  const std::optional<FocusedSelectionInfo> selection = *awaitTask(citrix.getFocusedSelectionInfo());
  ASSERT_TRUE(selection);
  EXPECT_EQ((*selection)->selectedText, U"BP");
  EXPECT_FALSE(*awaitTask(citrix.tabNavigate(true)));
  EXPECT_EQ(citrix.typeName(), "CitrixTextDatasource");
}

}  // namespace
}  // namespace app

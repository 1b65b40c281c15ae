/*
 * Assembles a text automation over one window by chaining a desktop datasource, an in-app editor
 * and the datasource that combines them.
 */
#include "app/tests/desktop/support/window_text_automation.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/injection/automation/text_automation_instances.h"
#include "app/injection/datasources/local_target_datasource.h"
#include "app/injection/datasources/in_app_text_datasource.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/in_app_text_editor.h"

namespace app::test {

TextAutomation windowTextAutomation(QQuickWindow& window, LoggingService& logging) {
  auto desktop = std::make_shared<LocalTextDatasource>(
      [](std::string, uiruntime::ChannelValue) -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
        // An empty optional means no answer at all, which differs from a reply carrying an error.
        co_return std::nullopt;
      });
  QQuickWindow* shown = &window;
  // Only the window's address is held, so the window must outlive the returned automation.
  auto editor = std::make_shared<InAppTextEditor>([shown] { return shown; });
  auto inApp = std::make_shared<LocalTargetDatasource>(desktop, [] { return true; },
                                                          std::make_shared<InAppTextDatasource>(editor));
  // The lambda shares ownership of the whole chain, which therefore outlives this function's
  // locals.
  return appWideTextAutomation([inApp]() -> std::shared_ptr<TextDatasource> { return inApp; }, logging);
}

}  // namespace app::test

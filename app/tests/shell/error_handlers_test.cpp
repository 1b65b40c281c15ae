#include "app/shell/boot/error_handlers.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using app::ErrorDetails;

struct Chain {
  Chain() {
    handlers.presentDefault = [this](const ErrorDetails& d) { presented.push_back(d.error); };
    app::installErrorHandlers(handlers);
    app::installErrorHandlers(handlers, [this](std::string_view message, const ErrorDetails& d) {
      logged.push_back(std::string(message) + ": " + d.error);
    });
  }
  app::ErrorHandlerSet handlers;
  std::vector<std::string> logged;
  std::vector<std::string> presented;
};

TEST(ErrorHandlersTest, ToolkitErrorsAreLoggedOnceAndPresentedUnlessBenign) {
  struct Case {
    std::string error;
    bool reaches;
  };
  const std::array cases{
      Case{"layout failed", true},
      Case{"physical key is already pressed", true},
      Case{"KeyDownEvent is dispatched, but the physical key is already pressed", false},
  };
  for (const Case& c : cases) {
    Chain chain;
    chain.handlers.toolkit({.error = c.error, .stackTrace = std::nullopt});
    EXPECT_EQ(chain.logged.size(), c.reaches ? 1u : 0u) << c.error;
    EXPECT_EQ(chain.presented.size(), c.reaches ? 1u : 0u) << c.error;
    if (c.reaches) {
      EXPECT_EQ(chain.logged[0], "Unhandled Skein error: " + c.error);
    }
  }
}

TEST(ErrorHandlersTest, PlatformErrorsCountAsHandledOnceACallbackOrAPreviousHandlerSaysSo) {
  struct Case {
    bool with_callback;
    bool previous_handles;
    bool handled;
  };
  const std::array cases{Case{false, false, false}, Case{false, true, true}, Case{true, false, true}};
  for (const Case& c : cases) {
    app::ErrorHandlerSet handlers;
    int previous_calls = 0;
    handlers.platform = [&](const ErrorDetails&) {
      ++previous_calls;
      return c.previous_handles;
    };
    std::vector<std::string> logged;
    if (c.with_callback) {
      app::installErrorHandlers(handlers, [&](std::string_view m, const ErrorDetails&) { logged.emplace_back(m); });
    } else {
      app::installErrorHandlers(handlers);
    }
    EXPECT_EQ(handlers.platform({.error = "task failed", .stackTrace = "#0 main"}), c.handled);
    EXPECT_EQ(previous_calls, 1);
    EXPECT_EQ(logged, c.with_callback ? std::vector<std::string>{"Unhandled platform error"}
                                      : std::vector<std::string>{});
  }
}

// Qt itself sends a message raised inside a handler to its default output;
// the chain's own guard keeps a callback that reports through Qt, or calls
// back into the chain, from entering it twice.
TEST(ErrorHandlersTest, AMessageRaisedInsideTheChainNeverEntersItAgain) {
  static std::vector<std::string> previous_saw;
  previous_saw.clear();
  const QtMessageHandler before = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& m) { previous_saw.push_back(m.toStdString()); });
  {
    Chain chain;
    int entered = 0;
    app::installErrorHandlers(chain.handlers, [&](std::string_view, const ErrorDetails&) {
      ++entered;
      qWarning("raised while logging");
    });
    app::QtToolkitMessages messages(chain.handlers);
    qWarning("outer warning");
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(chain.logged, std::vector<std::string>{"Unhandled Skein error: outer warning"});
    EXPECT_EQ(chain.presented, std::vector<std::string>{"outer warning"});
    // Debug and info lines are no errors: they go to the handler before.
    qDebug("plain debug");
    EXPECT_EQ(previous_saw, std::vector<std::string>{"plain debug"});
  }
  qInstallMessageHandler(before);
}

// The main window's engine and the overlay's keep a chain each in one
// process: a message reaches both, and the overlay's going leaves the main
// window's in place (it used to take the process's hook with it).
TEST(ErrorHandlersTest, EachEnginesChainHearsTheMessagesUntilItGoes) {
  static std::vector<std::string> previous_saw;
  previous_saw.clear();
  const QtMessageHandler before = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& m) { previous_saw.push_back(m.toStdString()); });
  {
    Chain main;
    app::QtToolkitMessages mainMessages(main.handlers);
    {
      Chain overlay;
      app::QtToolkitMessages overlayMessages(overlay.handlers);
      qWarning("while both run");
      EXPECT_EQ(overlay.logged, std::vector<std::string>{"Unhandled Skein error: while both run"});
    }
    qWarning("after the overlay");
    EXPECT_EQ(main.logged, (std::vector<std::string>{"Unhandled Skein error: while both run",
                                                     "Unhandled Skein error: after the overlay"}));
    EXPECT_TRUE(previous_saw.empty());
  }
  qWarning("after both");
  EXPECT_EQ(previous_saw, std::vector<std::string>{"after both"});
  qInstallMessageHandler(before);
}

}  // namespace

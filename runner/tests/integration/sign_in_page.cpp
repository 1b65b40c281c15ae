#include "runner/tests/integration/sign_in_page.h"

#include <QColor>

#include "runner/tests/integration/host_program.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/keysym.h>

namespace runner::testing {

bool fieldFocused(const QImage& window, int y) {
  if (window.isNull()) return false;
  const QColor border = window.pixelColor(kFieldBorderX, y);
  return border.blue() - border.red() > 40;
}

bool onSignInPage(const QImage& window) {
  if (window.isNull()) return false;
  const auto blue = [&](int x, int y) {
    const QColor welcome = window.pixelColor(x, y);
    return welcome.blue() > 150 && welcome.red() < 80;
  };
  return blue(kWelcomeX, kWelcomeY) && blue(kWelcomeCornerX, kWelcomeCornerY);
}

bool SignInPage::typeEmail(const std::string& email, std::size_t replacing) {
  if (!pointer_.moveTo(window_, kEmailFieldX, kEmailFieldY) || !pointer_.click() ||
      !waitUntil([&] { return fieldFocused(display_.grab(window_), kEmailFieldY); }) || !keyboard_.press(XK_End)) {
    return false;
  }
  for (std::size_t i = 0; i < replacing; ++i) {
    if (!keyboard_.press(XK_BackSpace)) return false;
  }
  return keyboard_.type(email) && keyboard_.press(XK_Return);
}

bool SignInPage::stepDrawn(Step step) {
  return waitUntil([&] {
    const QImage shown = display_.grab(window_);
    const bool field = shown.pixelColor(kFieldBorderX, kEmailFieldY) != QColor(Qt::white);
    return onSignInPage(shown) && field == (step == Step::email);
  });
}

bool SignInPage::homeShellDrawn() {
  return waitUntil([&] {
    const QImage shown = display_.grab(window_);
    return !shown.isNull() && !onSignInPage(shown) && distinctColours(shown.copy(kTopBar)) > 8;
  });
}

std::string SignInPage::signInWithPassword(const SignInBackend& backend, const corvane::tools::TestAccount& account,
                                           std::size_t replacing,
                                           const std::function<void(const QImage&)>& password_step) {
  if (!stepDrawn(Step::email)) return "no sign-in page";
  const std::size_t from = backend.requests().size();
  if (!typeEmail(account.email, replacing)) return "the e-mail could not be typed";
  if (!waitUntil([&] { return backend.answered("/v1/tarvik/check_sso_availability", 200, from); })) {
    return "the e-mail was not checked";
  }
  // The password step takes the focus into its field as it shows.
  if (!stepDrawn(Step::past_email)) return "no password step";
  if (!waitUntil([&] { return fieldFocused(display_.grab(window_), kPasswordFieldY); })) {
    return "the password field did not take the focus";
  }
  if (password_step) password_step(display_.grab(window_));
  if (!keyboard_.type(account.password) || !keyboard_.press(XK_Return)) return "the password could not be typed";
  if (!waitUntil([&] { return backend.answered("/v1/tarvik/authenticate_tarvik_user_with_pw", 200, from); })) {
    return "the password was not taken";
  }
  return {};
}

}  // namespace runner::testing

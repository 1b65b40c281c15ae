#pragma once
// The program's sign-in page as a user meets it on the X display: where its
// fields are in the 1280 x 720 window, how a focused field and the page look,
// and the password sign-in typed key by key through XTest.
#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"

namespace runner::testing {

inline const std::string kProgramTitle = "Ovelin Dareduziv";
// The home shell's top bar (the sign-in pages have none), two points of the
// sign-in pages' blue welcome half (below its texts, which end near 600,
// and its top right corner, where the home shell has its grey top bar: the
// first alone can fall on a blue letter of the home shell's hotkey chip),
// the e-mail field, the fields' right
// border (plain page where the e-mail shows as text), the password step's
// field and the browser step's Cancel.
inline const QRect kTopBar(0, 0, 1280, 56);
inline constexpr int kWelcomeX = 960;
inline constexpr int kWelcomeY = 680;
inline constexpr int kWelcomeCornerX = 1270;
inline constexpr int kWelcomeCornerY = 10;
inline constexpr int kEmailFieldX = 320;
inline constexpr int kEmailFieldY = 251;
inline constexpr int kFieldBorderX = 519;
inline constexpr int kPasswordFieldY = 307;
inline constexpr int kCancelX = 320;
inline constexpr int kCancelY = 353;

// A field with the focus has a blue border, one without a grey one.
bool fieldFocused(const QImage& window, int y);
bool onSignInPage(const QImage& window);

// Drives the sign-in page of the program's window `window`.
class SignInPage {
 public:
  SignInPage(XDisplay& display, XPointer& pointer, XKeyboard& keyboard, std::uint32_t window)
      : display_(display), pointer_(pointer), keyboard_(keyboard), window_(window) {}

  // The e-mail typed into the e-mail field in place of the `replacing`
  // characters it holds, then Enter.
  bool typeEmail(const std::string& email, std::size_t replacing = 0);
  // The e-mail step drawn, or a step after it (the password or the browser
  // step, which show the e-mail as text where its field was).
  enum class Step { email, past_email };
  bool stepDrawn(Step step);
  // The home shell drawn in place of the sign-in pages.
  bool homeShellDrawn();
  // From the e-mail step through the password step with the account's
  // e-mail and password typed, until the backend answered the sign-in; empty
  // on success, else the step that failed.
  // `password_step` sees the password step's picture as it took the focus.
  std::string signInWithPassword(const SignInBackend& backend, const corvane::tools::TestAccount& account,
                                 std::size_t replacing = 0,
                                 const std::function<void(const QImage&)>& password_step = {});

 private:
  XDisplay& display_;
  XPointer& pointer_;
  XKeyboard& keyboard_;
  std::uint32_t window_;
};

}  // namespace runner::testing

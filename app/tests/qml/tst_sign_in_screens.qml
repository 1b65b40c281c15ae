import QtQuick
import QtTest
import Ovelin.App

// The signed-out pages in the main window, each step rendered offscreen at
// 1280 x 720 (the renders kept as artefacts), over a scripted backend; and
// the account page's developer-tools section.
Item {
    id: stage

    width: 1280
    height: 720

    Component {
        id: appComponent
        MainApp { anchors.fill: parent }
    }
    Component {
        id: toolsComponent
        Rectangle {
            width: 560
            height: 720
            color: "#FFFFFF"
            property alias section: section
            DeveloperToolsSection { id: section; x: 24; y: 24; width: 512 }
        }
    }

    TestCase {
        id: test

        name: "SignInScreens"
        when: windowShown

        function init() {
            failOnWarning(/Binding loop detected/)
        }

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found !== null)
                    return found
            }
            return null
        }
        function shown(app, name) {
            const item = findNamed(app, name)
            return item !== null && item.visible
        }
        function signedOutApp(location) {
            const shell = fixture.newShell(false)
            const app = createTemporaryObject(appComponent, stage, { shell: shell })
            if (location !== undefined)
                shell.router.goTo(location)
            return app
        }
        function save(app, name) {
            waitForRendering(app)
            grabImage(app).save(fixture.artifactsDir + "/" + name + ".png")
        }
        function typeInto(app, fieldName, text) {
            const input = findNamed(app, fieldName).input
            input.forceActiveFocus()
            input.selectAll()
            keyClick(Qt.Key_Delete)
            for (const c of text)
                keyClick(c)
            return input
        }
        function press(app, name) {
            const button = findNamed(app, name)
            verify(button !== null, name)
            verify(button.visible, name)
            verify(button.interactive, name + " is enabled")
            mouseClick(button)
        }
        function toPasswordStep(app) {
            typeInto(app, "emailField", "jane@clinic.org")
            press(app, "continueButton")
            tryVerify(() => shown(app, "passwordStep"), 5000)
        }

        // The logo's lines as the render draws them: the rows of the logo's
        // box (and 4 px around it) that hold ink of the name's first line
        // (near black) and of its second (blue), right of the microphone.
        function logoLines(app) {
            const logo = findNamed(app, "authLogo")
            const at = logo.mapToItem(app, 0, 0)
            const image = grabImage(app)
            const lines = { box: Qt.rect(at.x, at.y, logo.width, logo.height),
                            first: { top: -1, bottom: -1 }, second: { top: -1, bottom: -1 } }
            const mark = (line, y) => {
                if (line.top < 0)
                    line.top = y
                line.bottom = y + 1
            }
            for (let y = Math.floor(at.y) - 4; y < Math.ceil(at.y + logo.height) + 4; ++y) {
                for (let x = Math.ceil(at.x + logo.width * 0.24); x < Math.floor(at.x + logo.width); ++x) {
                    const c = image.pixel(x, y)
                    if (c.r < 0.4 && c.g < 0.4 && c.b < 0.4)
                        mark(lines.first, y)
                    else if (c.b > 0.6 && c.r < 0.45 && c.g < 0.5)
                        mark(lines.second, y)
                }
            }
            return lines
        }
        function verifyLogoWhole(app) {
            waitForRendering(app)
            const lines = logoLines(app)
            // 93.75 px high, as wide as the picture's shape, in the column.
            compare(lines.box.height, 93.75)
            verify(Math.abs(lines.box.width - 93.75 * 240 / 94) < 1, "logo width " + lines.box.width)
            verify(lines.box.x + lines.box.width <= findNamed(app, "authFormColumn").width)
            for (const line of [lines.first, lines.second]) {
                verify(line.top > lines.box.y && line.bottom < lines.box.y + lines.box.height,
                       "line " + line.top + ".." + line.bottom + " in the box " + lines.box)
                // Capitals of 22 and 20 px: drawn whole, never a cut sliver.
                verify(line.bottom - line.top >= 13, "line " + line.top + ".." + line.bottom)
            }
            verify(lines.second.top >= lines.first.bottom, "the second line below the first")
        }

        function test_logo_is_drawn_whole_on_both_steps() {
            const app = signedOutApp()
            tryVerify(() => shown(app, "emailStep"), 5000)
            verifyLogoWhole(app)
            toPasswordStep(app)
            verifyLogoWhole(app)
        }

        function test_email_step() {
            const app = signedOutApp()
            tryVerify(() => findNamed(app, "loginScreen") !== null, 5000)
            compare(findNamed(app, "loginTitle").text, "Log In")
            verify(shown(app, "emailStep"))
            // The address typed at once goes into its field.
            tryVerify(() => findNamed(app, "emailField").input.activeFocus, 5000, "the e-mail field has no keyboard")
            verify(!shown(app, "passwordStep"))
            verify(!shown(app, "browserStep"))
            verify(shown(app, "orbiskSignUpFooter"))
            verify(!shown(app, "loginErrorNotice"))
            // The validator speaks when the field loses focus.
            typeInto(app, "emailField", "a@b")
            press(app, "continueButton")
            compare(findNamed(findNamed(app, "emailField"), "fieldError").text, "Please enter a valid email address")
            compare(fixture.authCalls.length, 0)
            save(app, "login_email_step_error")
            typeInto(app, "emailField", "a@clinic.org")
            findNamed(app, "continueButton").forceActiveFocus()
            compare(findNamed(findNamed(app, "emailField"), "fieldError").text, "")
            save(app, "login_email_step")
        }

        function test_password_step_and_back() {
            const app = signedOutApp()
            toPasswordStep(app)
            compare(fixture.authCalls, ["checkEmailForSSO jane@clinic.org"])
            verify(!shown(app, "orbiskSignUpFooter"))
            compare(findNamed(app, "passwordStepEmail").text, "jane@clinic.org")
            tryVerify(() => findNamed(app, "passwordField").input.activeFocus, 5000)
            verify(!findNamed(app, "signInButton").interactive)
            verify(findNamed(app, "sendCodeButton").interactive)
            save(app, "login_password_step")
            const layout = findNamed(app, "loginScreen")
            verify(layout.showBack)
            layout.backHandler()
            verify(shown(app, "emailStep"))
            tryVerify(() => findNamed(app, "emailField").input.activeFocus, 5000)
        }

        function test_wrong_password_shows_the_notice() {
            const app = signedOutApp()
            fixture.scriptLoginFailure("server", "Invalid credentials. Sign in with Orbisk instead?")
            toPasswordStep(app)
            typeInto(app, "passwordField", "pw")
            keyClick(Qt.Key_Return)
            tryVerify(() => shown(app, "loginErrorNotice"), 5000)
            compare(findNamed(app, "errorNoticeText").messageText, "Invalid credentials. Sign in with Orbisk instead?")
            verify(findNamed(app, "errorNoticeText").textFormat === Text.RichText)
            compare(fixture.tracked.length, 1)
            save(app, "login_error_notice")
        }

        // A stored sign-in its locked keyring keeps unread: the log-in page
        // says why it asks, and stops saying so once the key came.
        function test_the_locked_keyring_is_named_while_it_lasts() {
            const app = signedOutApp()
            verify(!shown(app, "storedSignInNotice"))
            fixture.setStoredSignInNotice("Your login keyring is locked.")
            tryVerify(() => shown(app, "storedSignInNotice"), 5000)
            compare(findNamed(app, "storedSignInNotice").message, "Your login keyring is locked.")
            save(app, "sign_in_locked_keyring")
            fixture.setStoredSignInNotice("")
            tryVerify(() => !shown(app, "storedSignInNotice"), 5000)
        }

        // Dictations kept for the server: the log-in page says so when it
        // opens, below the form, which stays where it is.
        function test_the_unsent_dictations_are_named_below_the_form() {
            const app = signedOutApp()
            verify(!shown(app, "unsentNotice"))
            const fieldY = findNamed(app, "emailField").mapToItem(null, 0, 0).y
            fixture.setUnsentCount(2)
            app.shell.router.goTo("/signup")
            tryVerify(() => findNamed(app, "emailField") === null, 5000)
            app.shell.router.goTo("/login")
            tryVerify(() => shown(app, "unsentNotice"), 5000)
            compare(findNamed(app, "unsentNotice").message,
                    "2 dictations have not reached the history yet. They are kept on this computer and will be "
                    + "saved when the clinician who dictated them signs in again.")
            compare(findNamed(app, "emailField").mapToItem(null, 0, 0).y, fieldY)
            save(app, "sign_in_unsent_dictations")
        }

        function test_sign_in_goes_home() {
            const app = signedOutApp()
            toPasswordStep(app)
            typeInto(app, "passwordField", "pw")
            fixture.holdAuth()
            press(app, "signInButton")
            verify(findNamed(app, "signInButton").isLoading)
            fixture.setSignedIn(true)
            fixture.releaseAuth()
            tryVerify(() => app.shell.router.locationPath === "/", 5000)
        }

        function test_code_required_opens_the_code_page() {
            const app = signedOutApp()
            fixture.scriptLoginFailure("otp", "OTP required")
            toPasswordStep(app)
            typeInto(app, "passwordField", "pw")
            press(app, "signInButton")
            tryVerify(() => app.shell.router.pageName === "otp-verify", 5000)
            compare(app.shell.router.routeEmail, "jane@clinic.org")
            tryVerify(() => findNamed(app, "otpVerificationScreen") !== null, 5000)
            compare(findNamed(app, "otpEmail").text, "jane@clinic.org")
            save(app, "otp_code_page")
        }

        function test_forgot_password_link_carries_the_email() {
            const app = signedOutApp()
            toPasswordStep(app)
            press(app, "forgotPasswordButton")
            compare(app.shell.router.pageName, "forgot-password")
            compare(app.shell.router.routeEmail, "jane@clinic.org")
        }

        function test_browser_step_and_cancel() {
            const app = signedOutApp()
            fixture.scriptSso("https://idp.example.org/start")
            typeInto(app, "emailField", "jane@clinic.org")
            keyClick(Qt.Key_Return)
            tryVerify(() => shown(app, "browserStep"), 5000)
            verify(fixture.ssoWaiting)
            verify(!shown(app, "sendCodeButton"))
            save(app, "login_browser_step")
            press(app, "cancelBrowserButton")
            verify(shown(app, "emailStep"))
            // The browser attempt goes on: completed there, it still signs in.
            verify(fixture.ssoWaiting)
            compare(app.shell.router.locationPath, "/login")
        }

        // Nothing the page does ends the browser attempt.
        function test_leaving_the_page_leaves_the_browser_attempt_running() {
            const app = signedOutApp()
            fixture.scriptSso("https://idp.example.org/start")
            typeInto(app, "emailField", "jane@clinic.org")
            keyClick(Qt.Key_Return)
            tryVerify(() => fixture.ssoWaiting, 5000)
            app.shell.router.goTo("/signup")
            tryVerify(() => findNamed(app, "signupScreen") !== null, 5000)
            verify(fixture.ssoWaiting)
        }

        function test_missing_account_notice_goes_at_the_first_keystroke() {
            const app = signedOutApp()
            fixture.scriptAccountMissing()
            typeInto(app, "emailField", "nobody@clinic.org")
            keyClick(Qt.Key_Return)
            tryVerify(() => shown(app, "loginErrorNotice"), 5000)
            compare(findNamed(app, "errorNoticeText").messageText, "Account not found. Please check your email or sign up.")
            keyClick("x")
            verify(!shown(app, "loginErrorNotice"))
        }

        function test_code_page_typing_pasting_and_errors() {
            const app = signedOutApp("/otp-verify?email=jane%40clinic.org")
            tryVerify(() => findNamed(app, "otpVerificationScreen") !== null, 5000)
            const box = i => findNamed(app, "otpBox" + i)
            compare(box(0).width, 48)
            compare(box(0).height, 56)
            // Each box named by its place in the code.
            for (let i = 0; i < 6; ++i)
                compare(accessibility.name(box(i)), "Digit " + (i + 1) + " of 6")
            // Four pasted digits fill four boxes and wait for the rest.
            fixture.setClipboard("1234")
            box(0).forceActiveFocus()
            box(0).paste()
            compare([box(0).text, box(1).text, box(2).text, box(3).text, box(4).text], ["1", "2", "3", "4", ""])
            verify(box(4).activeFocus)
            compare(fixture.authCalls.length, 0)
            // "Verify" with four: the notice, the boxes emptied.
            press(app, "verifyButton")
            tryVerify(() => shown(app, "otpErrorNotice"), 5000)
            compare(findNamed(app, "errorNoticeText").messageText, "Please enter all 6 digits")
            compare(box(0).text, "")
            verify(box(0).activeFocus)
            save(app, "otp_code_page_error")
            // Eight pasted digits fill six and do not verify.
            fixture.setClipboard("12345678")
            box(2).paste()
            compare(box(5).text, "6")
            verify(box(5).activeFocus)
            compare(fixture.authCalls.length, 0)
            // A wrong code, typed: the sixth digit verifies at once.
            fixture.scriptCodeFailure("Invalid or expired code")
            for (let i = 0; i < 6; ++i) {
                box(i).text = ""
            }
            box(0).forceActiveFocus()
            for (const c of "65x4321")
                keyClick(c)
            tryVerify(() => fixture.authCalls.length === 1, 5000)
            compare(fixture.authCalls[0], "loginWithOtp jane@clinic.org 654321")
            tryVerify(() => findNamed(app, "errorNoticeText").messageText === "Invalid or expired code", 5000)
            compare(box(5).text, "")
            // Backspace in an empty box goes back one; in the first, nowhere.
            box(2).forceActiveFocus()
            keyClick(Qt.Key_Backspace)
            verify(box(1).activeFocus)
            box(0).forceActiveFocus()
            keyClick(Qt.Key_Backspace)
            verify(box(0).activeFocus)
        }

        // On arrival no box has the keyboard, and a screen reader is told
        // the page came with the first box's name; once the first is
        // clicked, the six digits typed fill the boxes and verify.
        function test_code_page_boxes_start_without_the_keyboard() {
            const app = signedOutApp("/otp-verify?email=jane%40clinic.org")
            tryVerify(() => findNamed(app, "otpVerificationScreen") !== null, 5000)
            waitForRendering(findNamed(app, "otpVerificationScreen"))
            for (let i = 0; i < 6; ++i)
                verify(!findNamed(app, "otpBox" + i).activeFocus, "box " + i + " took the keyboard on arrival")
            const told = findNamed(app, "otpAnnouncer")
            compare(accessibility.role(told), Accessible.Notification)
            tryCompare(told, "said", "Check your email. We sent a 6-digit code to jane@clinic.org. Digit 1 of 6")
            compare(accessibility.name(told), told.said)
            mouseClick(findNamed(app, "otpBox0"))
            tryVerify(() => findNamed(app, "otpBox0").activeFocus, 5000, "the clicked box has no keyboard")
            fixture.setSignedIn(true)
            for (const c of "246810")
                keyClick(c)
            tryVerify(() => fixture.authCalls.indexOf("loginWithOtp jane@clinic.org 246810") >= 0, 5000,
                      "the typed code was not verified")
            tryVerify(() => app.shell.router.locationPath === "/", 5000)
        }

        function test_code_page_signs_in_with_a_pasted_code() {
            const app = signedOutApp("/otp-verify?email=jane%40clinic.org")
            tryVerify(() => findNamed(app, "otpVerificationScreen") !== null, 5000)
            fixture.setSignedIn(true)
            fixture.setClipboard("123 456")
            findNamed(app, "otpBox3").forceActiveFocus()
            findNamed(app, "otpBox3").paste()
            tryVerify(() => app.shell.router.locationPath === "/", 5000)
            compare(fixture.authCalls[0], "loginWithOtp jane@clinic.org 123456")
        }

        function test_signup_rules_and_continue() {
            const app = signedOutApp("/signup")
            tryVerify(() => findNamed(app, "signupScreen") !== null, 5000)
            typeInto(app, "signupEmailField", "new@clinic.org")
            typeInto(app, "signupPasswordField", "Abcdefgh1'")
            verify(shown(app, "passwordRules"))
            compare(findNamed(app, "passwordRule4").children[1].text, "At least one special character")
            verify(!findNamed(app, "signupContinueButton").interactive)
            compare(findNamed(app, "signupPasswordField").input.echoMode, TextInput.Password)
            findNamed(app, "signupPasswordField").trailingHandler()
            compare(findNamed(app, "signupPasswordField").input.echoMode, TextInput.Normal)
            save(app, "signup_rules")
            typeInto(app, "signupPasswordField", "Abcdefgh1!")
            verify(findNamed(app, "signupContinueButton").interactive)
            save(app, "signup_ready")
            press(app, "signupContinueButton")
            tryVerify(() => app.shell.router.pageName === "otp-verify", 5000)
            compare(app.shell.router.routeEmail, "new@clinic.org")
            verify(app.shell.router.location.indexOf("signup=true") > 0)
        }

        function test_signup_failure_notice() {
            const app = signedOutApp("/signup")
            tryVerify(() => findNamed(app, "signupScreen") !== null, 5000)
            fixture.scriptSignupFailure("Email already registered")
            typeInto(app, "signupEmailField", "new@clinic.org")
            typeInto(app, "signupPasswordField", "Abcdefgh1!")
            press(app, "signupContinueButton")
            tryVerify(() => shown(app, "signupErrorNotice"), 5000)
            compare(app.shell.router.locationPath, "/signup")
            save(app, "signup_error")
        }

        function test_forgot_password_prefilled_and_sent() {
            const app = signedOutApp("/forgot-password?email=%20jane%40clinic.org%20")
            tryVerify(() => findNamed(app, "forgotPasswordScreen") !== null, 5000)
            compare(findNamed(app, "forgotPasswordEmailField").text, "jane@clinic.org")
            tryVerify(() => findNamed(app, "confirmEmailButton").interactive, 5000)
            verifyLogoWhole(app)
            save(app, "forgot_password")
            press(app, "confirmEmailButton")
            tryVerify(() => shown(app, "resetSentNotice"), 5000)
            compare(findNamed(app, "resetSentText").text, "If an account exists, we sent a reset link.")
            compare(fixture.authCalls, ["forgotPassword jane@clinic.org"])
            save(app, "forgot_password_sent")
            findNamed(app, "forgotPasswordEmailField").input.forceActiveFocus()
            keyClick("x")
            verify(!shown(app, "resetSentNotice"))
            findNamed(app, "forgotPasswordScreen").backHandler()
            compare(app.shell.router.locationPath, "/login")
        }

        function test_developer_tools_section() {
            fixture.newShell(false)
            const tools = createTemporaryObject(toolsComponent, stage)
            tools.section.model = fixture.newDeveloperTools(8, false)
            tryVerify(() => shown(tools, "matchList"), 5000)
            verify(shown(tools, "developerToolsHeader"))
            verify(shown(tools, "impersonateControls"))
            verify(!shown(tools, "impersonationBox"))
            verify(shown(tools, "cernerDemoTile"))
            verify(shown(tools, "crashTestButton"))
            const search = findNamed(tools, "accountSearchField")
            search.forceActiveFocus()
            for (const c of "USER")
                keyClick(c)
            compare(findNamed(tools, "moreMatchesLine").text, "Showing 6 of 8. Keep typing to narrow.")
            verify(findNamed(tools, "impersonateButton").width > 0)
            save(tools, "developer_tools_search")
            for (const c of "7")
                keyClick(c)
            keyClick(Qt.Key_Return)
            compare(fixture.impersonated(), ["user7@clinic.org"])
            compare(search.text, "user7@clinic.org")
            tools.section.model = null
            tools.section.model = fixture.newDeveloperTools(2, true)
            tryVerify(() => shown(tools, "impersonationBox"), 5000)
            compare(findNamed(tools, "impersonatingLine").text, "Impersonating: jane@clinic.health")
            verify(!shown(tools, "impersonateControls"))
            save(tools, "developer_tools_impersonating")
        }

        // "Open UIA probe (debug)" opens the text-automation probe page; the
        // route table has no "/dev/uia-probe", which would open the router's
        // error page instead.
        function test_uia_probe_button_opens_the_probe_page() {
            const shell = fixture.newShell(true)
            const tools = createTemporaryObject(toolsComponent, stage)
            tools.section.model = fixture.newDeveloperTools(2, false)
            tools.section.router = shell.router
            const button = findNamed(tools, "uiaProbeButton")
            tryVerify(() => button.visible && button.width > 0, 5000)
            // The button low in the section is brought into the window.
            tools.y = Math.min(0, stage.height - 8 - button.mapToItem(tools, 0, button.height).y)
            waitForRendering(tools)
            mouseClick(button)
            tryVerify(() => shell.router.pageName === "text-automation-test", 5000)
            compare(shell.router.errorText, "")
            shell.router.goTo("/dev/uia-probe")
            verify(shell.router.errorText !== "")
        }
    }
}

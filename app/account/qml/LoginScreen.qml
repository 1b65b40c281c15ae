import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The sign-in page ("/login"): the e-mail first, then the browser, a
// password or a code, as the view model's step says. `model` is the
// page's LoginViewModel, `router` the main window's router.
AuthPageLayout {
    id: screen

    property var model: null
    property var orbiskHandler: null
    // Why the stored sign-in is asked for again (its keyring is locked).
    property string storedSignInNotice: ""
    // The dictations kept on this computer until their clinician signs in
    // again ("" when none).
    property string unsentNotice: ""
    // The form validator's error of the e-mail field ("" when it passed).
    property string formEmailError: ""
    readonly property string step: model !== null ? model.step : "email"
    readonly property bool succeeded: model !== null && model.isSuccess
    readonly property bool codeRequired: model !== null && model.otpRequired
    readonly property bool passwordStep: step === "password"
    readonly property bool emailStep: step === "email"

    objectName: "loginScreen"
    showBack: passwordStep
    backHandler: () => screen.model.backToEmail()

    function validateForm() {
        formEmailError = model.formEmailError(emailField.text)
        return formEmailError === ""
    }
    function continueWithEmail() {
        if (!validateForm() || model.trimmedEmail === "")
            return
        model.checkEmail()
    }
    function forgotPasswordLocation() {
        const email = model.trimmedEmail
        return email !== "" ? "/forgot-password?email=" + encodeURIComponent(email) : "/forgot-password"
    }

    onSucceededChanged: {
        if (succeeded && router !== null)
            router.goTo("/")
    }
    onCodeRequiredChanged: {
        if (codeRequired && model.trimmedEmail !== "" && router !== null)
            router.goTo("/otp-verify?email=" + encodeURIComponent(model.trimmedEmail))
    }
    onPasswordStepChanged: {
        if (passwordStep)
            Qt.callLater(() => passwordField.input.forceActiveFocus())
    }
    // The page opens on the e-mail step with the keyboard in its field, as
    // the later steps open with theirs: the address typed at the first start
    // goes there. Back from the password step it goes there again.
    function focusEmail() {
        if (emailStep)
            emailField.input.forceActiveFocus()
    }
    onEmailStepChanged: if (emailStep) Qt.callLater(focusEmail)
    Component.onCompleted: Qt.callLater(focusEmail)

    Column {
        width: parent.width
        spacing: 20

        Item { width: 1; height: 8 }
        Text {
            objectName: "loginTitle"
            // The page's title, a heading to a screen reader.
            Accessible.role: Accessible.Heading
            text: "Log In"
            font.pixelSize: Styles.typography.headline.pixelSize
            font.weight: Font.Bold
            color: Styles.onSurface
        }
        AuthErrorNotice {
            objectName: "loginErrorNotice"
            visible: screen.model !== null && screen.model.hasGeneralError
            message: screen.model !== null ? screen.model.generalError : ""
            linkHandler: screen.orbiskHandler
        }
        AuthErrorNotice {
            objectName: "storedSignInNotice"
            visible: screen.storedSignInNotice !== ""
            message: screen.storedSignInNotice
            tone: "warning"
        }

        // E-mail step.
        Column {
            objectName: "emailStep"
            visible: screen.step === "email"
            width: parent.width
            spacing: 20

            AuthTextField {
                id: emailField

                objectName: "emailField"
                label: "Email"
                hint: "Enter work email"
                inputHints: Qt.ImhEmailCharactersOnly
                enterKeyType: Qt.EnterKeyNext
                errorText: screen.model !== null && screen.model.emailError !== "" ? screen.model.emailError
                                                                                  : screen.formEmailError
                changeHandler: text => screen.model.updateEmail(text)
                submitHandler: () => screen.continueWithEmail()
                focusLostHandler: text => { screen.formEmailError = screen.model.formEmailError(text) }
            }
            AppButton {
                objectName: "continueButton"
                width: parent.width
                label: "Continue"
                isLoading: screen.model !== null && screen.model.isLoading
                buttonEnabled: screen.model !== null && !screen.model.isLoading
                action: () => screen.continueWithEmail()
            }
            OrbiskSignUpHint {
                objectName: "orbiskSignUpFooter"
                width: parent.width
                linkHandler: screen.orbiskHandler
            }
        }

        // Password step.
        Column {
            objectName: "passwordStep"
            visible: screen.passwordStep
            width: parent.width
            spacing: 20

            Column {
                width: parent.width
                spacing: 6
                Text {
                    text: "Email"
                    font.pixelSize: Styles.typography.sectionLabel.pixelSize
                    font.weight: Font.DemiBold
                    color: Styles.onSurface
                }
                Text {
                    objectName: "passwordStepEmail"
                    text: screen.model !== null ? screen.model.email : ""
                    textFormat: Text.PlainText
                    color: Styles.secondaryText
                }
            }
            AuthTextField {
                id: passwordField

                objectName: "passwordField"
                label: "Password"
                hint: "Enter your password"
                obscured: true
                enterKeyType: Qt.EnterKeyDone
                errorText: screen.model !== null ? screen.model.passwordError : ""
                changeHandler: text => screen.model.updatePassword(text)
                submitHandler: () => screen.model.loginWithPassword()
            }
            Row {
                spacing: 12
                AppSecondaryButton {
                    objectName: "sendCodeButton"
                    size: "small"
                    label: "Send me a code"
                    isLoading: screen.model !== null && screen.model.sendingOtp
                    buttonEnabled: screen.model !== null && !screen.model.isLoading && !screen.model.sendingOtp
                    action: () => screen.model.sendCode()
                }
                AppSecondaryButton {
                    objectName: "forgotPasswordButton"
                    size: "small"
                    label: "Forgot Password?"
                    buttonEnabled: screen.model !== null && !screen.model.isLoading
                    action: () => screen.router.goTo(screen.forgotPasswordLocation())
                }
            }
            AppButton {
                objectName: "signInButton"
                width: parent.width
                label: "Sign In"
                isLoading: screen.model !== null && screen.model.isLoading
                buttonEnabled: screen.model !== null && screen.model.hasPassword
                action: () => screen.model.loginWithPassword()
            }
        }

        // Browser step.
        Column {
            objectName: "browserStep"
            visible: screen.step === "browser"
            width: parent.width
            spacing: 16

            Column {
                width: parent.width
                spacing: 6
                Text {
                    text: "Email"
                    font.pixelSize: Styles.typography.sectionLabel.pixelSize
                    font.weight: Font.DemiBold
                    color: Styles.onSurface
                }
                Text {
                    text: screen.model !== null ? screen.model.email : ""
                    textFormat: Text.PlainText
                    color: Styles.secondaryText
                }
            }
            Spinner {
                objectName: "browserProgress"
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Signing in with your organization..."
                color: Styles.onSurface
            }
            AppSecondaryButton {
                objectName: "cancelBrowserButton"
                anchors.horizontalCenter: parent.horizontalCenter
                size: "small"
                label: "Cancel"
                action: () => screen.model.backToEmail()
            }
        }

        // Below the steps, so that the form stays where it is.
        AuthErrorNotice {
            objectName: "unsentNotice"
            visible: screen.unsentNotice !== ""
            message: screen.unsentNotice
            tone: "warning"
        }
    }
}

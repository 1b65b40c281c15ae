import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The sign-up page ("/signup"): an e-mail and a password that passes the
// six rules. `model` is the page's SignupViewModel.
AuthPageLayout {
    id: screen

    property var model: null
    property var orbiskHandler: null
    readonly property bool codeSent: model !== null && model.otpSent

    objectName: "signupScreen"
    showBack: false

    onCodeSentChanged: {
        if (codeSent && model.trimmedEmail !== "" && router !== null)
            router.goTo("/otp-verify?email=" + encodeURIComponent(model.trimmedEmail) + "&signup=true")
    }
    Component.onCompleted: Qt.callLater(() => emailField.input.forceActiveFocus())

    Column {
        width: parent.width
        spacing: 20

        Item { width: 1; height: 8 }
        Column {
            width: parent.width
            spacing: 6
            Text {
                objectName: "signupTitle"
                // The page's title, a heading to a screen reader.
                Accessible.role: Accessible.Heading
                text: "Create Account"
                font.pixelSize: Styles.typography.headline.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Text {
                text: "Sign up to get started"
                color: Styles.secondaryText
            }
        }
        AuthErrorNotice {
            objectName: "signupErrorNotice"
            visible: screen.model !== null && screen.model.hasGeneralError
            message: screen.model !== null ? screen.model.generalError : ""
            linkHandler: screen.orbiskHandler
        }
        AuthTextField {
            id: emailField

            objectName: "signupEmailField"
            label: "Email"
            hint: "Enter work email"
            inputHints: Qt.ImhEmailCharactersOnly
            fieldEnabled: screen.model !== null && !screen.model.otpSent
            errorText: screen.model !== null ? screen.model.emailError : ""
            changeHandler: text => screen.model.updateEmail(text)
        }
        AuthTextField {
            objectName: "signupPasswordField"
            label: "Password"
            hint: "Create a strong password"
            obscured: screen.model === null || !screen.model.isPasswordVisible
            fieldEnabled: screen.model !== null && !screen.model.otpSent
            errorText: screen.model !== null ? screen.model.passwordError : ""
            changeHandler: text => screen.model.updatePassword(text)
            trailingIcon: screen.model !== null && screen.model.isPasswordVisible ? "\ue8f4" : "\ue8f5"
            trailingTooltip: screen.model !== null && screen.model.isPasswordVisible ? "Hide password" : "Show password"
            trailingHandler: () => screen.model.togglePasswordVisibility()
        }
        Column {
            objectName: "passwordRules"
            visible: ruleRows.count > 0
            width: parent.width
            spacing: 6
            Repeater {
                id: ruleRows

                model: screen.model !== null ? screen.model.passwordRules : []
                Row {
                    required property var modelData
                    required property int index

                    objectName: "passwordRule" + index
                    spacing: 8
                    Text {
                        text: modelData.satisfied ? "\ue86c" : "\ue836"
                        font.family: Styles.iconFont
                        font.pixelSize: 18
                        color: modelData.satisfied ? "#1E8E3E" : "#9E9E9E"
                    }
                    Text {
                        objectName: "passwordRuleLabel"
                        text: modelData.label
                        color: modelData.satisfied ? "#1E8E3E" : "#9E9E9E"
                    }
                }
            }
        }
        AppButton {
            objectName: "signupContinueButton"
            width: parent.width
            label: "Continue"
            buttonEnabled: screen.model !== null && screen.model.canSubmit
            action: () => screen.model.submitSignup()
        }
        Row {
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Already have an account? "
                color: Styles.onSurface
            }
            AppSecondaryButton {
                objectName: "signupLogInButton"
                size: "small"
                label: "Log In"
                action: () => screen.router.goTo("/login")
            }
        }
    }
}

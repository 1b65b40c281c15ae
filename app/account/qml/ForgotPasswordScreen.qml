import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The forgot-password page ("/forgot-password"), its field pre-filled from
// the route's `email`. `model` is the page's ForgotPasswordViewModel.
AuthPageLayout {
    id: screen

    property var model: null
    property var orbiskHandler: null
    property string initialEmail: ""
    property string formEmailError: ""

    objectName: "forgotPasswordScreen"
    showBack: true
    backHandler: () => screen.router.goTo("/login")

    function submit() {
        formEmailError = model.formEmailError(emailField.text)
        if (formEmailError === "")
            model.sendResetLink()
    }

    Component.onCompleted: {
        const email = initialEmail.trim()
        if (email !== "") {
            emailField.text = email
            Qt.callLater(() => { if (screen.model !== null) screen.model.updateEmail(email) })
        }
    }

    Column {
        width: parent.width
        spacing: 20

        Item { width: 1; height: 8 }
        Column {
            width: parent.width
            spacing: 6
            Text {
                objectName: "forgotPasswordTitle"
                // The page's title, a heading to a screen reader.
                Accessible.role: Accessible.Heading
                text: "Forgot Password"
                font.pixelSize: Styles.typography.headline.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Text {
                width: parent.width
                text: "Confirm your email and we will send a reset link."
                wrapMode: Text.Wrap
                color: Styles.secondaryText
            }
        }
        AuthErrorNotice {
            objectName: "forgotPasswordErrorNotice"
            visible: screen.model !== null && screen.model.hasError
            message: screen.model !== null ? screen.model.error : ""
            linkHandler: screen.orbiskHandler
        }
        Rectangle {
            objectName: "resetSentNotice"
            visible: screen.model !== null && screen.model.isSuccess
            width: parent.width
            height: sentRow.height + 24
            radius: 8
            color: Styles.statusTint("success")
            border.color: Styles.statusAccent("success")
            Row {
                id: sentRow
                x: 12
                y: 12
                spacing: 8
                Text {
                    text: "\ue86c"
                    font.family: Styles.iconFont
                    font.pixelSize: 20
                    color: Styles.statusAccent("success")
                }
                Text {
                    objectName: "resetSentText"
                    text: "If an account exists, we sent a reset link."
                    color: Styles.onSurface
                }
            }
        }
        AuthTextField {
            id: emailField

            objectName: "forgotPasswordEmailField"
            label: "Email"
            hint: "Enter work email"
            inputHints: Qt.ImhEmailCharactersOnly
            enterKeyType: Qt.EnterKeyDone
            errorText: screen.model !== null && screen.model.emailError !== "" ? screen.model.emailError
                                                                              : screen.formEmailError
            // The prefilled address is set before the page has its model;
            // the model takes it a moment later.
            changeHandler: text => { if (screen.model !== null) screen.model.updateEmail(text) }
            submitHandler: () => screen.submit()
            focusLostHandler: text => { screen.formEmailError = screen.model.formEmailError(text) }
        }
        AppButton {
            objectName: "confirmEmailButton"
            width: parent.width
            label: "Confirm Email"
            isLoading: screen.model !== null && screen.model.isLoading
            buttonEnabled: screen.model !== null && screen.model.trimmedEmail !== "" && !screen.model.isLoading
            action: () => screen.submit()
        }
        AppSecondaryButton {
            objectName: "backToLoginButton"
            size: "small"
            label: "Back to login"
            buttonEnabled: screen.model !== null && !screen.model.isLoading
            action: () => screen.router.goTo("/login")
        }
    }
}

import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The code page ("/otp-verify"): six boxes for the code the backend
// e-mailed to `email`. `model` is the page's OtpVerification. No box has
// the keyboard as it opens; a screen reader is told the page came and the
// name of the box the code begins in.
Rectangle {
    id: screen

    property var model: null
    property var router: null
    property var orbiskHandler: null
    property string email: ""
    readonly property bool succeeded: model !== null && model.isSuccess

    objectName: "otpVerificationScreen"
    color: "#FFFFFF"

    function boxTexts() {
        const texts = []
        for (let i = 0; i < boxes.count; ++i)
            texts.push(boxes.itemAt(i).text)
        return texts
    }
    function setBoxes(texts) {
        for (let i = 0; i < boxes.count; ++i) {
            const box = boxes.itemAt(i)
            if (box.text !== texts[i])
                box.text = texts[i]
        }
    }
    function focusBox(index) {
        if (index >= 0 && index < boxes.count)
            boxes.itemAt(index).forceActiveFocus()
    }
    function runVerification() {
        model.verify(email, boxTexts().join(""))
    }
    // Box `index` now shows `text`: the boxes, the focus and the
    // verification follow the view model's rule.
    function boxChanged(index, text) {
        const before = boxTexts()
        const change = model.changeBox(before, index, text)
        setBoxes(change.boxes)
        if (change.focus >= 0)
            focusBox(change.focus)
        if (change.verify)
            runVerification()
    }

    function announcePage() {
        arrival.say("Check your email. We sent a 6-digit code to " + email + ". "
                    + boxes.itemAt(0).accessibleName)
    }
    Component.onCompleted: Qt.callLater(announcePage)
    LiveAnnouncer {
        id: arrival
        objectName: "otpAnnouncer"
    }

    onSucceededChanged: {
        if (succeeded && router !== null)
            router.goTo("/")
    }
    Connections {
        target: screen.model
        function onClearCodeRequested() {
            screen.setBoxes(["", "", "", "", "", ""])
            screen.focusBox(0)
        }
    }

    Item {
        id: topBar

        objectName: "otpTopBar"
        width: parent.width
        height: 56
        AppIconButton {
            objectName: "otpBackButton"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "\ue5c4"
            size: "medium"
            tooltip: "Back"
            action: () => screen.router.goTo("/login")
        }
    }
    Flickable {
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.height + 48
        clip: true

        Column {
            id: column

            objectName: "otpColumn"
            width: Math.min(400, screen.width - 48)
            x: (screen.width - width) / 2
            y: 24
            spacing: 16

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\ue158"
                font.family: Styles.iconFont
                font.pixelSize: 64
                color: Styles.primary
            }
            Text {
                objectName: "otpTitle"
                // The page's title, a heading to a screen reader.
                Accessible.role: Accessible.Heading
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Check your email"
                font.pixelSize: Styles.typography.headline.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Column {
                width: parent.width
                spacing: 4
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "We sent a 6-digit code to"
                    color: Styles.secondaryText
                }
                Text {
                    objectName: "otpEmail"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.email
                    textFormat: Text.PlainText
                    font.weight: Font.DemiBold
                    color: Styles.onSurface
                }
            }
            AuthErrorNotice {
                objectName: "otpErrorNotice"
                visible: screen.model !== null && screen.model.hasError
                message: screen.model !== null ? screen.model.error : ""
                linkHandler: screen.orbiskHandler
                centred: true
            }
            Row {
                objectName: "otpBoxes"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Repeater {
                    id: boxes

                    model: 6
                    TextField {
                        id: box

                        required property int index

                        objectName: "otpBox" + index
                        width: 48
                        height: 56
                        horizontalAlignment: TextInput.AlignHCenter
                        inputMethodHints: Qt.ImhDigitsOnly
                        // Each box by its place in the code, written
                        // through its editable text.
                        readonly property string accessibleName: "Digit " + (index + 1) + " of 6"
                        Accessible.name: accessibleName
                        font.pixelSize: 22
                        // A typed digit replaces what the box holds; a paste
                        // reaches the change rule whole.
                        onTextEdited: screen.boxChanged(index, text)
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Backspace) {
                                const target = screen.model.backspaceFocus(index, text)
                                if (target >= 0) {
                                    screen.focusBox(target)
                                    event.accepted = true
                                }
                            } else if (event.text.length === 1 && event.text >= " "
                                       && (event.text < "0" || event.text > "9"
                                           || (text.length >= 1 && selectedText.length === 0))) {
                                // Only digits, and at most one typed digit per box.
                                event.accepted = true
                            }
                        }
                    }
                }
            }
            AppFilledButton {
                objectName: "verifyButton"
                width: parent.width
                label: "Verify"
                isLoading: screen.model !== null && screen.model.isLoading
                action: () => screen.runVerification()
            }
            AppTextButton {
                objectName: "differentEmailButton"
                anchors.horizontalCenter: parent.horizontalCenter
                variant: "AppSecondaryButton"
                label: "Use a different email"
                action: () => screen.router.goTo("/login")
            }
        }
    }
}

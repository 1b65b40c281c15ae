import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// A labelled single-line field of the sign-in pages with its error line.
Column {
    id: field

    property string label
    property alias hint: input.placeholderText
    property alias text: input.text
    property alias input: input
    property string errorText: ""
    property bool obscured: false
    property int enterKeyType: Qt.EnterKeyDefault
    property int inputHints: Qt.ImhNone
    property bool fieldEnabled: true
    property var changeHandler: null
    property var submitHandler: null
    property var focusLostHandler: null
    // An icon button at the field's end (the sign-up password's eye).
    property string trailingIcon: ""
    property string trailingTooltip: ""
    property var trailingHandler: null

    // Every change of the text, typed or written by an assistive
    // technology through the accessibility interface, goes to the handler
    // once: what the field shows is what the page submits.
    property string reportedText: ""
    function report(text) {
        if (text === reportedText)
            return
        reportedText = text
        if (changeHandler !== null)
            changeHandler(text)
    }

    width: parent ? parent.width : 400
    spacing: 6

    Text {
        text: field.label
        visible: field.label !== ""
        font.pixelSize: Styles.typography.sectionLabel.pixelSize
        font.weight: Font.DemiBold
        color: Styles.onSurface
    }
    TextField {
        id: input

        width: field.width
        echoMode: field.obscured ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        EnterKey.type: field.enterKeyType
        inputMethodHints: field.inputHints
        enabled: field.fieldEnabled
        rightPadding: field.trailingIcon !== "" ? 44 : leftPadding
        // Its name on the accessibility bus, also while it hides a password
        // (the program's accessible form of such a field reads it here).
        readonly property string accessibleName: field.label !== "" ? field.label : field.hint
        Accessible.name: accessibleName
        Accessible.description: field.errorText !== "" ? field.errorText : field.hint
        onTextChanged: field.report(text)
        onAccepted: {
            if (field.submitHandler !== null)
                field.submitHandler()
        }
        onActiveFocusChanged: {
            if (!activeFocus && field.focusLostHandler !== null)
                field.focusLostHandler(text)
        }

        AppIconButton {
            objectName: "fieldTrailingButton"
            visible: field.trailingIcon !== ""
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            icon: field.trailingIcon
            size: "small"
            tooltip: field.trailingTooltip
            action: field.trailingHandler
        }
    }
    Text {
        objectName: "fieldError"
        width: field.width
        visible: field.errorText !== ""
        text: field.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Styles.error
        font.pixelSize: Styles.typography.caption.pixelSize
    }
}

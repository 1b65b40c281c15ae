import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// A dense text field of the dictionary's forms; `check()` shows "Required"
// for a text that is empty after trimming and says whether it passed.
ColumnLayout {
    id: entryField

    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property string label: ""
    property bool readOnly: false
    property string hint: ""
    property string failure: ""
    property var onSubmit: null
    readonly property alias input: input

    function check() {
        failure = input.text.trim() === "" ? "Required" : ""
        return failure === ""
    }

    spacing: 2
    Text {
        visible: entryField.label !== ""
        textFormat: Text.PlainText
        text: entryField.label
        font.pixelSize: Styles.typography.body.pixelSize - 2
        color: Styles.secondaryText
    }
    TextField {
        id: input

        Layout.fillWidth: true
        readOnly: entryField.readOnly
        enabled: !entryField.readOnly
        selectByMouse: true
        // Read out by its label (a screen reader names the field by it),
        // described by its failure ("Required") or else its hint, and
        // written through its editable text.
        readonly property string accessibleName: entryField.label !== "" ? entryField.label : entryField.placeholderText
        Accessible.name: accessibleName
        Accessible.description: entryField.failure !== "" ? entryField.failure : entryField.hint
        onTextChanged: if (entryField.failure !== "") entryField.failure = ""
        onAccepted: if (entryField.onSubmit !== null) entryField.onSubmit()
    }
    Text {
        objectName: "fieldFailure"
        visible: entryField.failure !== ""
        textFormat: Text.PlainText
        text: entryField.failure
        font.pixelSize: Styles.typography.body.pixelSize - 2
        color: Styles.error
    }
    Text {
        objectName: "fieldHint"
        visible: entryField.hint !== ""
        textFormat: Text.PlainText
        text: entryField.hint
        font.pixelSize: Styles.typography.body.pixelSize - 2
        color: Styles.secondaryText
    }
}

import QtQuick
import Ovelin.Shell

// One field of the practice form: its value, or "{{key}}" with spaces as
// "_" while empty (a value of spaces counts as a value). The current field
// glows around its edge with the pulse and shows a caret that blinks with
// it; given an
// editor (`editing`), the current field is a borderless one-line editor
// instead, hinted with the field's key, 24 to 300 wide by the wider of
// the hint and the text, whose every change (line breaks removed) is
// reported as edited(). A tappable field is in the Tab order: the keyboard
// arriving on it taps it, and once it is the current field its editor
// takes the keyboard, so that Tab goes from field to field of the form.
Rectangle {
    id: chip

    property string fieldKey: ""
    property string value: ""
    property bool active: false
    property bool highlighted: false
    property real pulse: 0
    // An editor is given for the current field, holding `editorText`.
    property bool editing: false
    property string editorText: ""
    // Taps reach the form (the chip's own MouseArea is in the Tab order).
    property bool tappable: true
    // The keyboard came to the chip to fill it: its editor takes it once
    // it shows.
    property bool keysWanted: false
    // The chip's own stop is out of the Tab order while its editor shows;
    // set only while the stop has not the keyboard (no binding).
    property bool stopOff: false
    Component.onCompleted: stopOff = showsEditor

    readonly property string label: value !== "" ? value : "{{" + fieldKey.replace(/ /g, "_") + "}}"
    // What a screen reader reads: an empty field by its key's words
    // ("blood pressure"), not by the marks drawn around it.
    readonly property string spokenKey: fieldKey.replace(/_/g, " ")
    readonly property string spokenLabel: value !== "" ? value : spokenKey
    readonly property bool showsEditor: editing && active

    signal tapped()
    signal edited(string text)

    onShowsEditorChanged: {
        if (!tapStop.activeFocus)
            stopOff = showsEditor
        if (showsEditor && keysWanted)
            Qt.callLater(() => {
                if (chip.showsEditor)
                    editor.forceActiveFocus(Qt.TabFocusReason)
            })
        keysWanted = false
    }

    objectName: "practiceFieldChip"
    implicitWidth: (showsEditor ? editor.width : Math.min(labelText.implicitWidth, 300) + (active ? 8 : 0)) + 8
    implicitHeight: Math.max(labelText.implicitHeight, 18) + 4
    width: implicitWidth
    height: implicitHeight
    radius: 5
    color: active || highlighted ? "#E3ECFF" : (value !== "" ? "transparent" : "#F1F3F4")

    // The glow around the current field, outside the chip: spread and
    // blurred with the pulse; a highlighted field's is faint and sharp.
    RingShadow {
        objectName: "practiceFieldGlow"
        box: chip
        z: -1
        visible: chip.active || chip.highlighted
        color: Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b,
                       chip.active ? 0.18 * chip.pulse + 0.06 : 0.1)
        spread: chip.active ? 2 * chip.pulse + 0.5 : 1.5
        blur: chip.active ? 5 * chip.pulse + 3 : 0
        rings: chip.active ? 5 : 1
    }

    Text {
        id: labelText
        objectName: "practiceFieldChipLabel"
        visible: !chip.showsEditor
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, 300)
        text: chip.label
        // The field's control below names it.
        Accessible.ignored: true
        textFormat: Text.PlainText
        maximumLineCount: 2
        elide: Text.ElideRight
        wrapMode: Text.Wrap
        font.pixelSize: Styles.typography.body.pixelSize
        font.weight: chip.highlighted ? Font.DemiBold : Font.Normal
        // The current field in the accent; a field with a value in the text
        // colour, also while highlighted; else a highlighted one in the
        // accent, an empty one muted.
        color: chip.active ? Styles.primary
             : chip.value !== "" ? Styles.onSurface
             : chip.highlighted ? Styles.primary : Styles.secondaryText
    }
    Rectangle {
        objectName: "practiceFieldCaret"
        visible: chip.active && !chip.showsEditor
        x: labelText.x + labelText.width + 2
        anchors.verticalCenter: parent.verticalCenter
        width: 2
        height: 18
        color: Styles.primary
        opacity: chip.pulse > 0.5 ? 1 : 0.15
    }
    MouseArea {
        anchors.fill: parent
        enabled: !chip.showsEditor
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.tapped()
    }
    // The field's stop in the Tab order and its control for a screen
    // reader, named by the field, its value as what it holds. The current
    // field's editor stands in for it: it leaves the Tab order once the
    // keyboard has left it (the toolkit keeps an item in the order while
    // it has the keyboard).
    Item {
        id: tapStop

        objectName: "practiceFieldTap"
        anchors.fill: parent
        Accessible.role: Accessible.Button
        Accessible.name: chip.spokenKey
        Accessible.description: chip.value
        Accessible.ignored: chip.showsEditor
        Accessible.onPressAction: chip.tapped()
        activeFocusOnTab: chip.tappable && !chip.stopOff
        onActiveFocusChanged: {
            if (!activeFocus) {
                chip.stopOff = chip.showsEditor
                return
            }
            if (!chip.tappable)
                return
            chip.keysWanted = true
            chip.tapped()
        }
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                chip.keysWanted = true
                chip.tapped()
                event.accepted = true
            }
        }
        FocusRing { radius: 6 }
    }

    TextMetrics {
        id: hintMetrics
        font: editor.font
        text: chip.fieldKey
    }
    TextMetrics {
        id: textMetrics
        font: editor.font
        text: editor.text
    }
    TextInput {
        id: editor

        objectName: "practiceFieldEditor"
        visible: chip.showsEditor
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(24, Math.min(300, Math.max(hintMetrics.advanceWidth, textMetrics.advanceWidth) + 6))
        clip: true
        text: chip.editorText
        font.pixelSize: Styles.typography.body.pixelSize
        color: Styles.primary
        selectByMouse: true
        // In the Tab order, as the practice's other controls.
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        // It takes text through its editable text too.
        readonly property string accessibleName: chip.spokenKey
        Accessible.name: chip.spokenKey
        // Typed, or written by an assistive technology; the dictation's
        // own text coming back is no edit.
        onTextChanged: {
            if (text === chip.editorText)
                return
            const single = text.replace(/[\r\n\u2028\u2029]/g, "")
            // The line breaks taken out: that change reports it.
            if (single !== text) {
                text = single
                return
            }
            chip.edited(single)
        }

        Text {
            objectName: "practiceFieldEditorHint"
            visible: editor.text === ""
            text: chip.fieldKey
            font: editor.font
            color: Styles.secondaryText
        }
    }
    // Dictation into the field reaches the editor; what the user typed
    // comes back unchanged and leaves the caret where it is.
    onEditorTextChanged: if (editor.text !== editorText) editor.text = editorText
}

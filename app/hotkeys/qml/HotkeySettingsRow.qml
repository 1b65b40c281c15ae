import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// One binding of the hotkey settings: its name, combination, edit button,
// switch and description; below it the recording panel while its keys are
// recorded, and an error about it. Tab from the recorder goes to the
// panel's Cancel, Shift+Tab from Cancel back to the recorder, Escape in the
// panel cancels; once the recording ends, the keyboard that was in it goes
// back to the row's edit button.
ColumnLayout {
    id: row

    property var model: null
    // {action, name, combo, enabled, description}.
    property var binding: ({})
    property bool busy: false
    // The screen's key listener, which takes the keys while recording.
    property Item keyListener: null
    readonly property bool recording: model !== null && model.recordingAction === binding.action
    readonly property bool hasError: model !== null && model.errorAction === binding.action
    readonly property Item focusedItem: Window.activeFocusItem
    // The keyboard was on the recorder or in the panel while recording.
    property bool keysWereHere: false
    function holdsKeys(item) {
        if (item === null)
            return false
        if (item === keyListener)
            return true
        for (let node = item; node !== null; node = node.parent) {
            if (node === recordingPanel)
                return true
        }
        return false
    }

    spacing: 4

    onFocusedItemChanged: if (recording) keysWereHere = holdsKeys(focusedItem)
    onRecordingChanged: {
        if (recording) {
            keysWereHere = holdsKeys(focusedItem)
            return
        }
        if (!keysWereHere)
            return
        keysWereHere = false
        Qt.callLater(() => editButton.forceActiveFocus(Qt.TabFocusReason))
    }
    Connections {
        target: row.model
        function onRecorderLeft() {
            if (row.recording)
                cancelButton.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Text {
            objectName: "actionName"
            Layout.preferredWidth: 160
            textFormat: Text.PlainText
            text: row.binding.name
            font.pixelSize: Styles.typography.body.pixelSize
            font.weight: Font.DemiBold
            color: Styles.onSurface
        }
        HotkeyComboChip {
            objectName: "comboChip"
            combo: row.binding.combo
            dimmed: !row.binding.enabled
        }
        Item { Layout.fillWidth: true }
        AppIconButton {
            id: editButton
            objectName: "editButton"
            icon: "\ue3c9"
            size: "small"
            tooltip: row.busy ? "Stop dictation to edit hotkeys" : "Edit hotkey"
            // A screen reader hears which binding the button edits.
            semanticLabel: "Edit hotkey: " + row.binding.name
            Accessible.description: row.busy ? "Stop dictation to edit hotkeys" : ""
            buttonEnabled: row.binding.enabled && !row.busy && !row.recording
            action: () => row.model.requestStartRecording(row.binding.action)
        }
        Switch {
            id: enabledSwitch

            // The side the user turned it to, until the model's change
            // ends: the state's own changes on the way (the save begins
            // before the binding changes) do not turn it back and forth.
            property var turnedTo: null

            objectName: "enabledSwitch"
            checked: turnedTo !== null ? turnedTo : row.binding.enabled
            enabled: !row.busy
            // Named by its row: the switch turns that binding on and off.
            Accessible.name: row.binding.name
            onToggled: {
                turnedTo = checked
                row.model.requestToggle(row.binding.action, checked)
            }
            Connections {
                target: row.model
                function onStateChanged() {
                    if (enabledSwitch.turnedTo !== null && !row.model.isSaving)
                        enabledSwitch.turnedTo = null
                }
            }
        }
    }
    Text {
        objectName: "actionDescription"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: row.binding.description
        font.pixelSize: Styles.typography.caption.pixelSize
        color: Styles.secondaryText
    }
    Rectangle {
        id: recordingPanel
        objectName: "recordingPanel"
        visible: row.recording
        Layout.fillWidth: true
        implicitHeight: panel.implicitHeight + 24
        radius: 8
        color: "#F5F7FF"
        border.color: Styles.primary
        Keys.onEscapePressed: row.model.requestCancelRecording()

        // The recorder has the keyboard: the panel shows it.
        FocusRing {
            objectName: "recordingFocusRing"
            shown: row.recording && row.keyListener !== null && row.keyListener.activeFocus
        }
        RowLayout {
            id: panel

            x: 12
            y: 12
            width: parent.width - 24
            spacing: 12
            Text {
                text: "\ue312"
                font.family: Styles.iconFont
                font.pixelSize: 20
                color: Styles.primary
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "recordingTitle"
                    textFormat: Text.PlainText
                    text: "Recording: " + (row.model !== null ? row.model.recordingName : "")
                    font.pixelSize: Styles.typography.caption.pixelSize
                    color: Styles.secondaryText
                }
                Text {
                    objectName: "recordedKeys"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    readonly property string keys: row.model !== null ? row.model.recordedKeysText : ""
                    text: keys !== "" ? keys : "Press your desired key combination..."
                    font.pixelSize: Styles.typography.body.pixelSize
                    font.weight: keys !== "" ? Font.Bold : Font.Normal
                    color: Styles.onSurface
                }
            }
            AppTextButton {
                id: cancelButton
                objectName: "cancelRecordingButton"
                label: "Cancel"
                action: () => row.model.requestCancelRecording()
                Keys.onBacktabPressed: {
                    if (row.keyListener !== null)
                        row.keyListener.forceActiveFocus(Qt.BacktabFocusReason)
                }
            }
            AppFilledButton {
                objectName: "saveRecordingButton"
                label: "Save"
                buttonEnabled: row.model !== null && row.model.recordedKeysText !== ""
                action: () => row.model.requestSaveRecording()
            }
        }
    }
    RowLayout {
        objectName: "rowError"
        visible: row.hasError
        Layout.fillWidth: true
        spacing: 8
        Text {
            objectName: "rowErrorText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: row.model !== null ? row.model.rowError : ""
            font.pixelSize: Styles.typography.caption.pixelSize
            color: Styles.error
        }
        DismissIconButton {
            objectName: "rowErrorClose"
            action: () => row.model.requestClearError()
        }
    }
}

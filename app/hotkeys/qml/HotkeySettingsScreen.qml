import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The hotkey settings page ("/settings/dareduziv"): every binding with its
// switch and edit button, the placeholder-navigation keys in a section of
// their own, and the reset to the defaults. A key listener of its own takes
// the keyboard focus when the page shows, on any tap and when the model
// asks; while a combination is recorded it takes every key but the ones
// that leave it (Tab to the panel's Cancel and Save, Escape to cancel, once
// the combination has its main key). A screen reader hears the recording
// begin and names the listener by it. Leaving the page leaves a recording
// open, the global hotkeys paused, until the user comes back and cancels
// or saves it.
Item {
    id: screen

    property var model: null
    readonly property bool busy: model !== null && model.dictationBusy
    readonly property var rows: model !== null ? model.rows : []
    property alias resetDialog: resetDialog
    property alias keyListener: keyListener
    // The actions of the two lists, as text: the rows are made again only
    // when the actions change, not at every change of the state, so that a
    // switch or a button keeps the keyboard through its own change.
    readonly property string mainActions: rows.filter(r => !r.navigation).map(r => r.action).join(",")
    readonly property string navigationActions: rows.filter(r => r.navigation).map(r => r.action).join(",")
    function actionsOf(list) { return list === "" ? [] : list.split(",").map(Number) }
    function rowOf(action) {
        const found = rows.find(r => r.action === action)
        return found !== undefined ? found : ({})
    }

    function takeKeys() { keyListener.forceActiveFocus() }

    // What the model held as the page opened is no news.
    function takeToldState() {
        toldRecording = model.isRecording
        toldError = model.rowError !== "" ? model.rowError : model.bannerError
        toldSuccess = model.successMessage
    }
    onModelChanged: {
        if (model === null)
            return
        model.attachKeyListener(keyListener)
        takeToldState()
    }
    Component.onCompleted: {
        if (model !== null) {
            model.attachKeyListener(keyListener)
            takeToldState()
        }
        takeKeys()
    }
    Component.onDestruction: if (model !== null) model.requestScreenClosed()

    // The model tells every change of its state at once: a recording, an
    // error and a finished change are each told once, as they come.
    property bool toldRecording: false
    property string toldError: ""
    property string toldSuccess: ""
    function tellChanges() {
        if (model === null)
            return
        const recording = model.isRecording
        if (recording && !toldRecording)
            announcer.say("Recording: " + model.recordingName, "Press your desired key combination...")
        toldRecording = recording
        const error = model.rowError !== "" ? model.rowError : model.bannerError
        if (error !== toldError)
            announcer.say(error)
        toldError = error
        const success = model.successMessage
        if (success !== toldSuccess)
            announcer.say(success)
        toldSuccess = success
    }
    Connections {
        target: screen.model
        function onFocusRequested() { screen.takeKeys() }
        function onStateChanged() { screen.tellChanges() }
    }
    LiveAnnouncer {
        id: announcer
        objectName: "hotkeysAnnouncer"
    }

    Rectangle {
        anchors.fill: parent
        color: Styles.pageBackground
    }
    // Named by the page, and while a combination is recorded by the
    // recording, with the keys pressed so far as its description.
    Item {
        id: keyListener

        readonly property bool recording: screen.model !== null && screen.model.isRecording

        objectName: "hotkeyKeyListener"
        anchors.fill: parent
        focus: true
        Accessible.role: Accessible.Pane
        Accessible.name: recording ? "Recording: " + screen.model.recordingName : "Hotkeys"
        Accessible.description: !recording ? ""
                                : screen.model.recordedKeysText !== "" ? screen.model.recordedKeysText
                                : "Press your desired key combination..."
    }
    // Any tap gives the listener the focus again, and goes on to its target.
    MouseArea {
        anchors.fill: parent
        z: 10
        onPressed: mouse => {
            screen.takeKeys()
            mouse.accepted = false
        }
    }

    Spinner {
        objectName: "hotkeysLoading"
        anchors.centerIn: parent
        visible: screen.model === null || screen.model.isLoading
    }

    Flickable {
        anchors.fill: parent
        visible: screen.model !== null && !screen.model.isLoading
        contentHeight: column.implicitHeight + 48
        clip: true

        ColumnLayout {
            id: column

            x: 24
            y: 24
            width: Math.min(screen.width - 48, 760)
            spacing: 16

            Text {
                objectName: "screenHeading"
                // The page's title, a heading to a screen reader.
                Accessible.role: Accessible.Heading
                textFormat: Text.PlainText
                text: "Hotkeys"
                font.pixelSize: Styles.typography.headline.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Rectangle {
                objectName: "hotkeysCard"
                Layout.fillWidth: true
                implicitHeight: cardColumn.implicitHeight + 32
                radius: 12
                color: "#FFFFFF"
                border.color: Styles.divider

                ColumnLayout {
                    id: cardColumn

                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 14

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: "Hotkeys"
                            font.pixelSize: Styles.typography.title.pixelSize
                            font.weight: Font.Bold
                            color: Styles.onSurface
                        }
                        AppOutlineButton {
                            objectName: "resetButton"
                            label: "Reset to Defaults"
                            buttonEnabled: screen.model !== null && !screen.model.isSaving && !screen.busy
                            action: () => resetDialog.open()
                        }
                    }
                    Rectangle {
                        objectName: "busyNotice"
                        visible: screen.busy
                        Layout.fillWidth: true
                        implicitHeight: busyText.implicitHeight + 20
                        radius: 8
                        color: "#EEF3FF"
                        Text {
                            id: busyText

                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 24
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: "Hotkey editing is disabled while dictation is active."
                            font.pixelSize: Styles.typography.body.pixelSize
                            color: Styles.onSurface
                        }
                    }
                    Rectangle {
                        objectName: "errorBanner"
                        visible: screen.model !== null && screen.model.bannerError !== ""
                        Layout.fillWidth: true
                        implicitHeight: bannerRow.implicitHeight + 16
                        radius: 8
                        color: "#FDECEC"
                        RowLayout {
                            id: bannerRow

                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 24
                            Text {
                                objectName: "errorBannerText"
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                text: screen.model !== null ? screen.model.bannerError : ""
                                font.pixelSize: Styles.typography.body.pixelSize
                                color: Styles.error
                            }
                            DismissIconButton {
                                objectName: "errorBannerClose"
                                action: () => screen.model.requestClearError()
                            }
                        }
                    }
                    Repeater {
                        model: screen.actionsOf(screen.mainActions)
                        delegate: HotkeySettingsRow {
                            required property var modelData
                            Layout.fillWidth: true
                            model: screen.model
                            binding: screen.rowOf(modelData)
                            busy: screen.busy
                            keyListener: screen.keyListener
                        }
                    }
                    ColumnLayout {
                        objectName: "placeholderNavigationSection"
                        visible: screen.rows.some(r => r.navigation)
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            textFormat: Text.PlainText
                            text: "Placeholder Navigation"
                            font.pixelSize: Styles.typography.sectionLabel.pixelSize
                            font.weight: Font.Bold
                            color: Styles.onSurface
                        }
                        Text {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: "Jump between macro placeholders like {{chief complaint}}. These keys only take over while placeholders are on screen; the rest of the time they type as usual."
                            font.pixelSize: Styles.typography.caption.pixelSize
                            color: Styles.secondaryText
                        }
                        Repeater {
                            model: screen.actionsOf(screen.navigationActions)
                            delegate: HotkeySettingsRow {
                                required property var modelData
                                Layout.fillWidth: true
                                model: screen.model
                                binding: screen.rowOf(modelData)
                                busy: screen.busy
                                keyListener: screen.keyListener
                            }
                        }
                    }
                }
            }
        }
    }

    Popup {
        id: resetDialog

        objectName: "resetDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 420
        modal: true
        // It takes the keyboard: Tab goes between its buttons, Escape
        // closes it.
        focus: true
        padding: 24
        background: Rectangle {
            radius: 16
            color: "#FFFFFF"
            border.color: "#E6E6E6"
        }
        DialogName {
            popup: resetDialog
            name: "Reset Hotkeys"
        }
        contentItem: ColumnLayout {
            spacing: 16
            Text {
                objectName: "resetDialogTitle"
                textFormat: Text.PlainText
                text: "Reset Hotkeys"
                font.pixelSize: Styles.typography.title.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "This will reset all hotkey bindings to their default values. Are you sure?"
                font.pixelSize: Styles.typography.body.pixelSize
                color: Styles.onSurface
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                AppTextButton {
                    objectName: "resetDialogCancel"
                    label: "Cancel"
                    action: () => resetDialog.close()
                }
                AppDangerButton {
                    objectName: "resetDialogConfirm"
                    label: "Reset"
                    action: () => {
                        resetDialog.close()
                        screen.model.requestReset()
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The voice-command reference as a dialog, for the onboarding step that
// shows it: the title and "Close", a divider, then every category with one
// row per command, the phrase in quotes in a fixed first column. Display
// only; at most 560 by 600.
Popup {
    id: dialog

    readonly property alias model: commands

    objectName: "voiceCommandsDialog"
    modal: true
    // It takes the keyboard as it opens, also from a tour's card that had
    // it: Escape closes it and Tab goes to its Close and stays in it, while
    // the tour's step behind it waits. A dialog named by its title.
    focus: true
    onOpened: forceActiveFocus(Qt.PopupFocusReason)
    padding: 0
    anchors.centerIn: parent
    width: Math.min(560, parent ? parent.width - 32 : 560)
    height: Math.min(600, parent ? parent.height - 32 : 600)

    VoiceCommandsModel { id: commands }
    DialogName {
        popup: dialog
        name: "Voice Commands"
    }

    // Behind it, the window dimmed in black at 54 %; a press there closes
    // it.
    Overlay.modal: Rectangle {
        objectName: "voiceCommandsBarrier"
        color: Qt.rgba(0, 0, 0, 0.54)
    }

    background: Rectangle {
        radius: 12
        color: "#FFFFFF"
    }

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            Text {
                objectName: "voiceCommandsDialogTitle"
                Layout.fillWidth: true
                text: "Voice Commands"
                font.pixelSize: Styles.typography.title.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            AppTextButton {
                objectName: "voiceCommandsDialogClose"
                label: "Close"
                variant: "AppTextButton"
                action: () => dialog.close()
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: "#E0E0E0" }
        Flickable {
            id: list
            objectName: "voiceCommandsDialogList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: categories.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Column {
                id: categories
                x: 20
                y: 20
                width: list.width - 40
                spacing: 20
                Repeater {
                    model: commands.sections
                    Column {
                        required property var modelData
                        objectName: "dialogSection_" + modelData.id
                        width: categories.width
                        spacing: 8
                        Text {
                            text: modelData.title
                            font.pixelSize: 16
                            font.weight: Font.Bold
                            color: Styles.onSurface
                        }
                        Repeater {
                            model: modelData.commands
                            Row {
                                required property var modelData
                                required property int index
                                objectName: "dialogCommand_" + index
                                width: categories.width
                                spacing: 12
                                Text {
                                    objectName: "dialogPhrase"
                                    width: 180
                                    text: "\"" + modelData.phrase + "\""
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 14
                                    font.weight: Font.DemiBold
                                    color: Styles.onSurface
                                }
                                Text {
                                    objectName: "dialogDescription"
                                    width: parent.width - 192
                                    text: modelData.description
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 14
                                    color: Styles.secondaryText
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

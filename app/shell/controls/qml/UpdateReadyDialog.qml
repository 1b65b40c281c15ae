import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The card that asks whether to restart into a downloaded version. It
// completes once: true for the install button, false for "Later" and for
// the close icon.
Rectangle {
    id: dialog

    property string version
    property string message
    property string installLabel: "Restart & Update"
    property bool completed_: false
    signal completed(bool install)

    function complete(install) {
        if (completed_)
            return
        completed_ = true
        completed(install)
    }

    width: 400
    implicitHeight: content.implicitHeight + 56
    radius: 16
    color: "#FFFFFF"
    border.width: 1
    border.color: "#E6E6E6"

    // Two shadows under the card: a wide soft one and a close thin one.
    RingShadow {
        objectName: "wideShadow"
        box: dialog
        z: -1
        color: Qt.rgba(0, 0, 0, 0.12)
        offsetY: 8
        blur: 32
        rings: 8
    }
    RingShadow {
        objectName: "closeShadow"
        box: dialog
        z: -1
        color: Qt.rgba(0, 0, 0, 0.04)
        offsetY: 1
        blur: 4
        rings: 2
    }

    ColumnLayout {
        id: content
        x: 28
        y: 28
        width: parent.width - 56
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                implicitWidth: 36
                implicitHeight: 36
                radius: 10
                color: "#EDF7EE"
                Text {
                    anchors.centerIn: parent
                    font.family: Styles.iconFont
                    font.pixelSize: 20
                    text: "\ue8d7"
                    color: "#479E4C"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    text: "Update Ready"
                    font.pixelSize: Styles.typography.title.pixelSize
                    font.weight: Font.DemiBold
                    color: "#1A1A1A"
                }
                Rectangle {
                    objectName: "versionChip"
                    implicitWidth: chipText.implicitWidth + 12
                    implicitHeight: chipText.implicitHeight + 4
                    radius: 4
                    color: "#F1F3FE"
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: "v" + dialog.version
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: "#0D28BF"
                    }
                }
            }
            AppIconButton {
                objectName: "closeUpdateDialog"
                icon: "\ue5cd"
                color: "#999999"
                size: "small"
                semanticLabel: "Close update dialog"
                action: () => dialog.complete(false)
            }
        }
        Item { implicitHeight: 20 }
        Text {
            Layout.fillWidth: true
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            lineHeight: 1.6
            font.pixelSize: Styles.typography.body.pixelSize
            color: "#1A1A1A"
        }
        Item { implicitHeight: 24 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            AppOutlineButton {
                objectName: "laterButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: "Later"
                action: () => dialog.complete(false)
            }
            AppDarkButton {
                objectName: "installButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: dialog.installLabel
                action: () => dialog.complete(true)
            }
        }
    }
}

import QtQuick
import Ovelin.Shell

// One capture device of the microphone menu; the paired phone shows
// whether it is only connected or streaming.
SelectableBox {
    id: row

    property string deviceId
    property string deviceName
    property bool switching: false
    property bool disabled: false
    property bool isPhone: false
    property bool phoneStreaming: false
    readonly property bool canChoose: !disabled && !switching
    readonly property string shownName: deviceName === "" ? "Unknown Device" : deviceName

    boxEnabled: !disabled
    clickable: canChoose
    accessibleName: shownName
    implicitWidth: 260
    implicitHeight: isPhone ? 48 : 36

    function activate() {
        if (canChoose && action !== null)
            action()
    }

    background: Rectangle {
        radius: 6
        color: row.hovered_ || row.focused || row.selected || row.switching ? Styles.primaryContainer : "transparent"
    }
    contentItem: Item {
        Row {
            x: 10
            width: parent.width - 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            Text {
                visible: row.isPhone
                anchors.verticalCenter: parent.verticalCenter
                font.family: Styles.iconFont
                font.pixelSize: 16
                text: "\ue324"
                color: row.selected ? Styles.primary : "#6B6B73"
            }
            Item { visible: row.isPhone; width: 8; height: 1 }
            Column {
                width: parent.width - 24 - (row.isPhone ? 24 : 0)
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "deviceName"
                    width: parent.width
                    text: row.shownName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    font.weight: row.selected || row.switching ? Font.DemiBold : Font.Normal
                    color: row.selected || row.switching ? Styles.primary : Styles.onSurface
                    opacity: row.disabled ? 0.38 : 1
                }
                Text {
                    objectName: "phoneState"
                    visible: row.isPhone
                    text: row.phoneStreaming ? "Streaming" : "Connected"
                    font.pixelSize: 12
                    color: row.phoneStreaming ? Styles.statusAccent("success") : "#8E8E93"
                }
            }
            Item {
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                Spinner { anchors.fill: parent; visible: row.switching }
                Text {
                    visible: !row.switching && row.selected
                    font.family: Styles.iconFont
                    font.pixelSize: 16
                    text: "\ue5ca"
                    color: Styles.primary
                }
            }
        }
    }
}

import QtQuick
import Ovelin.Shell

// The microphone chip's menu: one row per capture device (and the paired
// phone), then "Refresh devices". Enter and Space on the refresh row act
// as a click: a refresh starts unless one is running.
Rectangle {
    id: menu

    property MicrophonePickerModel picker: null
    property var closeHandler: null

    implicitHeight: column.implicitHeight + 12
    radius: 10
    color: "#FFFFFF"
    border.width: 1
    border.color: "#E5E5EA"

    Column {
        id: column
        x: 6
        y: 6
        width: parent.width - 12
        spacing: 2
        Repeater {
            model: menu.picker !== null ? menu.picker.devices : []
            MicrophoneDeviceRow {
                required property var modelData
                width: column.width
                deviceId: modelData.id
                deviceName: modelData.name
                isPhone: modelData.isPhone
                selected: modelData.selected
                switching: modelData.switching
                phoneStreaming: menu.picker.phoneStreaming
                action: () => menu.picker.choose(modelData.id)
            }
        }
        SelectableBox {
            id: refresh
            objectName: "refreshDevices"
            width: column.width
            implicitHeight: 36
            accessibleName: "Refresh devices"
            boxEnabled: menu.picker !== null
            action: () => {
                if (!menu.picker.refreshing)
                    menu.picker.refreshDevices()
            }
            background: Rectangle { radius: 6; color: refresh.hovered_ || refresh.focused ? "#DCE4FF" : "transparent" }
            contentItem: Item {
                Row {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        font.family: Styles.iconFont
                        font.pixelSize: 16
                        text: "\ue5d5"
                        color: "#6B6B73"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Refresh devices"
                        font.pixelSize: 14
                        color: Styles.onSurface
                    }
                }
            }
        }
    }
}

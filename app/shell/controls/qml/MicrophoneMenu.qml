import QtQuick
import Ovelin.Shell

// The microphone chip's panel: the status line and the live level bar,
// then the paired phone and one row per capture device (a spinner while
// the list loads, "No microphones found" when there is nothing), then
// "Refresh devices". Opening it starts the level test and closing it stops
// it; the keyboard focus goes first to the phone in use, else the chosen
// device, else the first one, else "Refresh devices". Arrow Down and Up
// move through the rows and the footer, wrapping at both ends; Enter and
// Space act as a click.
Rectangle {
    id: menu

    property var picker: null
    property var closeHandler: null
    readonly property bool busy: picker !== null && (picker.loading || picker.switching)

    objectName: "microphonePanel"
    implicitHeight: column.implicitHeight + 12
    radius: 10
    color: "#FFFFFF"
    border.width: 1
    border.color: "#E5E5EA"
    focus: true

    // The theme's colour of a level tone.
    function toneColour(tone) {
        return tone === "error" ? Styles.error : Styles.statusAccent(tone === "warning" ? "warning" : "success")
    }
    // The rows and the footer that can take the focus, in key order.
    function focusOrder() {
        const out = []
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row !== null && row.boxEnabled)
                out.push(row)
        }
        if (refresh.boxEnabled)
            out.push(refresh)
        return out
    }
    function moveFocus(down) {
        const order = focusOrder()
        if (order.length === 0)
            return
        const at = order.findIndex(item => item.activeFocus)
        const next = at < 0 ? (down ? 0 : order.length - 1)
                            : (at + (down ? 1 : order.length - 1)) % order.length
        order[next].forceActiveFocus(Qt.TabFocusReason)
    }
    // With no device to go to (none listed), the first control there is
    // ("Refresh devices") takes the keyboard: a screen reader names it.
    function focusInitial() {
        if (picker === null)
            return
        for (let i = 0; picker.initialFocusId !== "" && i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row !== null && row.deviceId === picker.initialFocusId && row.boxEnabled) {
                row.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
        const order = focusOrder()
        if (order.length > 0)
            order[0].forceActiveFocus(Qt.TabFocusReason)
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
            moveFocus(event.key === Qt.Key_Down)
            event.accepted = true
        }
    }
    Component.onCompleted: {
        if (picker !== null)
            picker.panelOpened()
        Qt.callLater(focusInitial)
    }
    Component.onDestruction: if (picker !== null) picker.panelClosed()
    Connections {
        target: menu.picker
        function onCloseRequested() {
            if (menu.closeHandler !== null)
                menu.closeHandler()
        }
    }

    Column {
        id: column
        x: 6
        y: 6
        width: parent.width - 12
        spacing: 2

        Item {
            objectName: "pickerStatus"
            width: column.width
            height: 40
            Row {
                x: 10
                y: 6
                spacing: 8
                Spinner {
                    visible: menu.picker !== null && menu.picker.statusKind === "switching"
                    size: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "statusIcon"
                    visible: menu.picker === null || menu.picker.statusKind !== "switching"
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: Styles.iconFont
                    font.pixelSize: 16
                    text: menu.picker === null ? "\ue02b"
                          : menu.picker.statusKind === "phone" ? "\ue324"
                          : menu.picker.statusKind === "listening" ? "\ue029" : "\ue02b"
                    color: "#6B6B73"
                }
                Text {
                    objectName: "statusText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: menu.picker !== null ? menu.picker.statusText : "Microphone"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Styles.onSurface
                }
            }
            Rectangle {
                objectName: "levelTrack"
                // A screen reader reads it as a level bar: the level in
                // percent.
                readonly property int accessibleValue: Math.round((menu.picker !== null ? menu.picker.level : 0) * 100)
                readonly property int accessibleMinimum: 0
                readonly property int accessibleMaximum: 100
                Accessible.role: Accessible.ProgressBar
                Accessible.name: "Microphone level"
                x: 10
                y: 30
                width: parent.width - 20
                height: 6
                radius: 3
                color: "#E5E5EA"
                clip: true
                Rectangle {
                    objectName: "levelFill"
                    height: parent.height
                    radius: 3
                    width: parent.width * (menu.picker !== null ? menu.picker.level : 0)
                    Behavior on width { NumberAnimation { duration: 40 } }
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: menu.toneColour("success") }
                        GradientStop {
                            position: 0.5
                            color: menu.toneColour(menu.picker !== null ? menu.picker.levelMiddleTone : "success")
                        }
                        GradientStop {
                            position: 1
                            color: menu.toneColour(menu.picker !== null ? menu.picker.levelLastTone : "success")
                        }
                    }
                }
            }
        }
        Spinner {
            objectName: "pickerLoading"
            visible: menu.picker !== null && menu.picker.loading
            size: 16
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Repeater {
            id: rows
            model: menu.picker !== null && !menu.picker.loading ? menu.picker.devices : []
            MicrophoneDeviceRow {
                required property var modelData
                width: column.width
                deviceId: modelData.id
                deviceName: modelData.name
                isPhone: modelData.isPhone
                selected: modelData.selected
                switching: modelData.switching
                disabled: modelData.disabled
                phoneStreaming: menu.picker.phoneStreaming
                action: () => menu.picker.choose(modelData.id)
            }
        }
        Text {
            objectName: "noMicrophones"
            visible: menu.picker !== null && menu.picker.empty
            x: 10
            height: 32
            verticalAlignment: Text.AlignVCenter
            text: "No microphones found"
            font.pixelSize: 14
            color: Styles.secondaryText
        }
        SelectableBox {
            id: refresh
            objectName: "refreshDevices"
            width: column.width
            implicitHeight: 36
            accessibleName: "Refresh devices"
            boxEnabled: menu.picker !== null && !menu.busy
            opacity: boxEnabled ? 1 : 0.38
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

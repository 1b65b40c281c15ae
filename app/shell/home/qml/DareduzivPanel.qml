import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The dictation bar at the bottom of the shell: the start/stop button, the
// status, and the hotkey, mode and microphone chips (stacked below 600 px
// of width, else in a row).
Rectangle {
    id: panel

    property var home: null
    property var router: null
    readonly property var metrics: home ? home.panel(width) : ({ height: 72, narrow: false, chipGap: 8 })
    readonly property bool onAccent: home !== null && home.onAccent

    objectName: "dareduzivPanel"
    implicitHeight: metrics.height
    color: onAccent ? Styles.primary : "#FFFFFF"

    Rectangle {
        width: parent.width
        height: 1
        color: Styles.divider
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        DareduzivToggleButton {
            objectName: "play_button"
            home: panel.home
        }
        Text {
            objectName: "panelStatus"
            Layout.fillWidth: true
            elide: Text.ElideRight
            text: panel.home ? panel.home.statusText : ""
            font.pixelSize: Styles.typography.body.pixelSize
            color: panel.onAccent ? "#FFFFFF" : Styles.onSurface
        }
        GridLayout {
            objectName: "panelChips"
            flow: panel.metrics.narrow ? GridLayout.TopToBottom : GridLayout.LeftToRight
            rows: panel.metrics.narrow ? 3 : 1
            columns: panel.metrics.narrow ? 1 : 3
            rowSpacing: panel.metrics.chipGap
            columnSpacing: panel.metrics.chipGap

            HotkeyChip {
                objectName: "hotkeyChip"
                home: panel.home
                router: panel.router
                onAccent: panel.onAccent
            }
            DareduzivModeChip {
                objectName: "modeChip"
                home: panel.home
                onAccent: panel.onAccent
            }
            PanelChip {
                id: micChip
                objectName: "mic_selector"
                label: "Default microphone"
                leading: "\ue029"
                tooltip: "Microphone"
                semanticLabel: "Microphone: Default microphone"
                onAccent: panel.onAccent
                popupWidth: 260
                menu: Component {
                    MicrophoneMenu {
                        picker: micPicker
                        closeHandler: () => micChip.close()
                    }
                }
                MicrophonePickerModel { id: micPicker }
            }
        }
    }
}

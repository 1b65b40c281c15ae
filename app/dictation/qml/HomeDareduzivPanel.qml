import QtQuick
import QtQuick.Layouts

// The home page's dictation panel over its view model: the play button,
// the pills and the microphone selector, with the status area's waveform
// (or its degraded form) while a session connects or listens. Laid out
// by its width: stacked and 140 px high when narrow, a 72 px row else.
// The play button, the pills and the waveform are plain stand-ins here.
Rectangle {
    id: panel

    property var model: null
    readonly property bool listening: model !== null && model.listening
    readonly property string visual: model ? model.visual : "ready"

    objectName: "homeDareduzivPanel"
    implicitHeight: model ? model.panelHeight : 72
    color: "#FFFFFF"
    onWidthChanged: if (model) model.setWidth(width)
    onModelChanged: if (model) model.setWidth(width)

    GridLayout {
        anchors.fill: parent
        anchors.margins: 12
        flow: panel.model && panel.model.narrow ? GridLayout.TopToBottom : GridLayout.LeftToRight
        rows: panel.model && panel.model.narrow ? 3 : 1
        columns: panel.model && panel.model.narrow ? 1 : 3

        Rectangle {
            objectName: "play_button"
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            radius: 24
            color: panel.listening ? "#C62828" : "#1565C0"
        }
        Item {
            objectName: "statusArea"
            Layout.fillWidth: true
            Layout.preferredHeight: 48

            Rectangle {
                objectName: "waveform"
                anchors.fill: parent
                visible: panel.visual !== "ready"
                opacity: panel.visual === "degraded" ? 0.4 : 1
                color: "#E3F2FD"
            }
            Rectangle {
                objectName: "pills"
                anchors.centerIn: parent
                width: 96
                height: 24
                radius: 12
                color: panel.listening ? "#1565C0" : "#ECEFF1"
            }
        }
        Rectangle {
            objectName: "mic_selector"
            Layout.preferredWidth: 120
            Layout.preferredHeight: 32
            radius: 16
            color: "#ECEFF1"
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The home page's dictation panel over its view model: the start/stop
// button, the status area and the hotkey, mode and microphone chips, the
// chips given the listening flag. Laid out by its width: 140 px high with
// the chips stacked at the end when narrow, else 72 px with the chips in a
// row. While listening the panel wears the accent; its top edge is the
// brand gradient's line. The status area shows the waveform (the live
// level meter's sixteen bars, moved on every frame), the degraded warning,
// or the view model's status text ("Ready to dictate" once the engine runs
// and nothing went wrong). The button starts and stops through the home
// model, which holds the live controller.
Rectangle {
    id: panel

    property var model: null
    property var home: null
    property var router: null
    readonly property bool listening: model !== null && model.listening
    readonly property string visual: model ? model.visual : "ready"
    readonly property bool narrow: model !== null && model.narrow
    readonly property int chipGap: model ? model.chipGap : 8

    objectName: "homeDareduzivPanel"
    implicitHeight: model ? model.panelHeight : 72
    onWidthChanged: if (model) model.setWidth(width)
    onModelChanged: if (model) model.setWidth(width)
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: panel.listening ? Styles.primary : "#FFFFFF" }
        GradientStop { position: 1; color: panel.listening ? Qt.lighter(Styles.primary, 1.35) : "#FFFFFF" }
    }

    GradientBorder {
        objectName: "panelTopBorder"
        width: parent.width
        height: 2
        topOnly: true
        borderWidth: 1.5
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        DareduzivToggleButton {
            id: playButtonItem
            objectName: "play_button"
            home: panel.home
            TourAnchor { anchorId: "play_button"; target: playButtonItem }
        }
        Item {
            objectName: "statusArea"
            Layout.fillWidth: true
            Layout.preferredHeight: 48

            Text {
                objectName: "readyText"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                elide: Text.ElideRight
                visible: panel.visual === "ready"
                text: "Ready to dictate"
                font.pixelSize: Styles.typography.body.pixelSize
                color: Styles.secondaryText
            }
            LevelBars {
                id: waveform

                objectName: "waveform"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 155
                height: 40
                visible: panel.visual === "waveform"
                levels: panel.model ? panel.model.levels : []
                FrameAnimation {
                    running: waveform.visible && panel.model !== null
                    onTriggered: panel.model.levelFrame()
                }
            }
            Row {
                objectName: "degraded"
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                visible: panel.visual === "degraded"

                Text {
                    text: "\ue002"
                    font.family: Styles.iconFont
                    font.pixelSize: 18
                    color: "#CC7A00"
                }
                Text {
                    objectName: "degradedText"
                    text: "Degraded connection"
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: "#CC7A00"
                }
            }
        }
        GridLayout {
            objectName: "panelChips"
            Layout.alignment: panel.narrow ? (Qt.AlignRight | Qt.AlignVCenter) : Qt.AlignCenter
            flow: panel.narrow ? GridLayout.TopToBottom : GridLayout.LeftToRight
            rows: panel.narrow ? 3 : 1
            columns: panel.narrow ? 1 : 3
            rowSpacing: panel.chipGap
            columnSpacing: panel.chipGap

            HotkeyChip {
                objectName: "hotkeyChip"
                Layout.alignment: Qt.AlignRight
                home: panel.home
                router: panel.router
                onAccent: panel.listening
            }
            DareduzivModeChip {
                objectName: "modeChip"
                Layout.alignment: Qt.AlignRight
                home: panel.home
                onAccent: panel.listening
            }
            PanelChip {
                id: micChip
                objectName: "mic_selector"
                readonly property var picker: panel.home !== null && panel.home.microphonePicker !== undefined
                                              ? panel.home.microphonePicker : ownPicker
                Layout.alignment: Qt.AlignRight
                labelMaxWidth: 120
                label: picker.chipLabel
                leading: picker.phoneInUse ? "\ue324" : "\ue029"
                tooltip: "Select microphone"
                semanticLabel: "Select microphone: " + picker.chipLabel
                onAccent: panel.listening
                popupWidth: 280
                alignRight: true
                TourAnchor { anchorId: "mic_selector"; target: micChip }
                menu: Component {
                    MicrophoneMenu {
                        picker: micChip.picker
                        closeHandler: () => micChip.close()
                    }
                }
                MicrophonePickerModel { id: ownPicker }
            }
        }
    }
}

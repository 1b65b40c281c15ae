import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The handheld-microphone customisation page ("/handheld-microphone"):
// the shown model's numbered outline on the left; the model picker and
// the button rows on the right; reset, cancel and save below. While it is
// shown the microphone's buttons highlight their rows instead of acting.
Item {
    id: page

    property var model: null
    property var router: null
    readonly property var rows: model !== null ? model.rows : []

    Component.onCompleted: if (model !== null) Qt.callLater(() => { if (page.model !== null) page.model.opened() })
    Component.onDestruction: if (model !== null) model.closed()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        AppTextButton {
            objectName: "backButton"
            label: "Back"
            size: "small"
            action: () => { if (page.router !== null) page.router.pop() }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16
            Item {
                Layout.preferredWidth: 220
                Layout.fillHeight: true
                HandheldMicDiagram {
                    objectName: "diagram"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 166
                    height: 498
                    source: page.model !== null ? page.model.diagram : ""
                    modelLabel: page.model !== null ? page.model.shownLabel : ""
                    buttonCount: page.rows.length
                }
            }
            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: body.implicitHeight
                clip: true
                ColumnLayout {
                    id: body
                    width: parent.width
                    spacing: 8
                    Text {
                        objectName: "pageTitle"
                        // The page's title, a heading to a screen reader.
                        Accessible.role: Accessible.Heading
                        textFormat: Text.PlainText
                        text: "Handheld Microphone Customization"
                        font.pixelSize: 20
                        font.weight: Font.Bold
                        color: Styles.onSurface
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: "Select a microphone model to edit its configuration."
                        color: Styles.onSurface
                    }
                    AppDropdown {
                        objectName: "modelPicker"
                        Layout.preferredWidth: 320
                        label: "Microphone model"
                        searchable: true
                        items: page.model !== null
                               ? page.model.modelLabels.map(l => ({ value: l, label: l,
                                     trailing: l === page.model.detectedLabel ? "Detected" : "Not detected" }))
                               : []
                        value: page.model !== null ? page.model.shownLabel : ""
                        changeHandler: v => { if (page.model !== null) page.model.chooseModel(v) }
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Styles.divider }
                    Text {
                        textFormat: Text.PlainText
                        text: "Button Configuration"
                        font.weight: Font.Bold
                        color: Styles.onSurface
                    }
                    Text {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: "Assign actions to buttons. Press a button on your microphone to highlight its setting."
                        color: Styles.onSurface
                    }
                    Repeater {
                        model: page.rows
                        delegate: HandheldMicButtonRow {
                            required property var modelData
                            objectName: "buttonRow"
                            Layout.fillWidth: true
                            entry: modelData
                            changeHandler: (index, label) => page.model.setAction(index, label)
                            openHelp: () => page.model.openHelp()
                        }
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            AppTextButton {
                objectName: "resetButton"
                label: "Reset to defaults"
                action: () => page.model.resetToDefaults()
            }
            Item { Layout.fillWidth: true }
            AppTextButton {
                objectName: "cancelButton"
                label: "Cancel"
                action: () => page.model.cancel()
            }
            AppFilledButton {
                objectName: "saveButton"
                label: page.model !== null && page.model.saving ? "Saving…" : "Save"
                action: () => page.model.save()
            }
        }
    }
}

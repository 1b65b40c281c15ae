import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The developer screen for trying text automation by hand. Every text and
// action comes from `model` (a TextAutomationTestScreen); this file only
// lays them out.
Item {
    id: screen
    property var model: null

    readonly property color errorColor: "#c62828"
    readonly property color okColor: "#2e7d32"
    readonly property string monospace: "monospace"

    Flickable {
        id: flick
        objectName: "testScreenFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            objectName: "testScreenColumn"
            x: 16
            y: 16
            width: flick.width - 32
            spacing: 12

            Label {
                objectName: "screenTitle"
                text: "UI Automation Test"
                font.pixelSize: 22
                font.bold: true
            }

            Rectangle {
                objectName: "instructionCard"
                Layout.fillWidth: true
                implicitHeight: instructions.implicitHeight + 24
                radius: 8
                color: "#e3f2fd"
                ColumnLayout {
                    id: instructions
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 4
                    Repeater {
                        model: screen.model !== null ? screen.model.instructionLines : []
                        Label {
                            required property string modelData
                            required property int index
                            objectName: "instructionLine" + index
                            Layout.fillWidth: true
                            text: modelData
                            wrapMode: Text.Wrap
                            font.bold: index === 0
                            font.family: modelData.startsWith("   ") ? screen.monospace : Qt.application.font.family
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Label { text: "Status:"; font.bold: true }
                Label {
                    objectName: "statusText"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: screen.model !== null ? screen.model.status : ""
                    color: screen.model !== null && screen.model.statusIsError ? screen.errorColor : screen.okColor
                }
            }

            Label { text: "1️⃣ Read Focused Element"; font.bold: true; font.pixelSize: 16 }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Click another app's text field, then click this button:"
            }
            Button {
                objectName: "getFocusedInfoButton"
                text: "Get Focused Info"
                onClicked: screen.model.getFocusedInfo()
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: resultText.implicitHeight + 16
                color: "#f5f5f5"
                border.color: "#bdbdbd"
                radius: 4
                Label {
                    id: resultText
                    objectName: "resultText"
                    x: 8
                    y: 8
                    width: parent.width - 16
                    wrapMode: Text.WrapAnywhere
                    font.family: screen.monospace
                    text: screen.model !== null ? screen.model.result : ""
                }
            }

            Label { text: "2️⃣ Insert Text"; font.bold: true; font.pixelSize: 16 }
            Label { text: "Text to insert" }
            TextField {
                objectName: "textToInsertField"
                Accessible.name: "Text to insert"
                Layout.fillWidth: true
                text: screen.model !== null ? screen.model.textToInsert : ""
                onTextEdited: screen.model.textToInsert = text
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "insertButton"
                    text: "Insert (UIA)"
                    onClicked: screen.model.insertText()
                }
                Button {
                    text: "SendKeys (Fallback)"
                    onClicked: screen.model.sendKeys()
                }
            }

            Label { text: "3️⃣ Macro with Placeholders"; font.bold: true; font.pixelSize: 16 }
            Label { text: "Macro template (use [placeholder] syntax)" }
            TextArea {
                objectName: "macroTemplateField"
                Accessible.name: "Macro template (use [placeholder] syntax)"
                Layout.fillWidth: true
                Layout.preferredHeight: 110
                wrapMode: TextEdit.Wrap
                text: screen.model !== null ? screen.model.macroTemplate : ""
                onTextChanged: if (screen.model !== null && activeFocus) screen.model.macroTemplate = text
            }
            Button {
                text: "Insert Macro"
                onClicked: screen.model.insertMacro()
            }
            Rectangle {
                objectName: "activeMacroBox"
                visible: screen.model !== null && screen.model.macroTracked
                Layout.fillWidth: true
                implicitHeight: macroColumn.implicitHeight + 24
                radius: 8
                color: "#fff8e1"
                border.color: "#ffb300"
                ColumnLayout {
                    id: macroColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 6
                    Label {
                        objectName: "activeMacroText"
                        font.bold: true
                        text: screen.model !== null ? screen.model.activeMacroText : ""
                    }
                    Label {
                        objectName: "currentPlaceholderText"
                        text: screen.model !== null ? screen.model.currentPlaceholderText : ""
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Button { text: "← Prev"; onClicked: screen.model.previousPlaceholder() }
                        Button { text: "Next →"; onClicked: screen.model.nextPlaceholder() }
                        Button {
                            text: screen.model !== null ? screen.model.fillButtonLabel : ""
                            onClicked: screen.model.fillPlaceholder()
                        }
                        Button { text: "Clear"; onClicked: screen.model.clearMacro() }
                    }
                }
            }

            Label { text: "4️⃣ Key Simulation"; font.bold: true; font.pixelSize: 16 }
            Flow {
                objectName: "keyButtons"
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: ["Tab", "Enter", "Ctrl+A", "Ctrl+Home", "Shift+End"]
                    Button {
                        required property string modelData
                        objectName: "key" + modelData
                        text: modelData
                        onClicked: screen.model.simulateKey(modelData)
                    }
                }
            }
        }
    }
}

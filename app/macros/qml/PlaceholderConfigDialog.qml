import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The placeholder form on its card: a header with the type's badge, title
// and close icon; a dropdown's options (added one by one, each removable)
// and its default, or a field's default value; a footer with Delete (only
// while an existing placeholder is edited), Cancel and the main button.
// PlaceholderDialog shows it modally; `model` is its PlaceholderDialogModel.
Rectangle {
    id: form

    property var model: null
    readonly property string typeName: model !== null ? model.typeName : "text"
    readonly property bool dropdown: typeName === "dropdown"
    readonly property bool hasOptions: model !== null && model.options.length > 0
    readonly property string typeTitle: dropdown ? "Dropdown" : typeName === "number" ? "Number" : "Text"

    objectName: "placeholderConfigDialog"
    implicitWidth: 480
    implicitHeight: column.implicitHeight
    radius: 12
    color: "white"
    clip: true

    // The field the dialog opens on: a dropdown's option, else the default.
    // Read from the model itself: the dialog opens as the model arrives,
    // before the properties bound to it follow.
    function focusFirstField() {
        if (form.model !== null && form.model.typeName === "dropdown")
            optionField.forceActiveFocus()
        else if (form.model !== null && form.model.typeName === "number")
            numberDefault.forceActiveFocus()
        else
            textDefault.forceActiveFocus()
    }

    ColumnLayout {
        id: column

        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: header

            objectName: "placeholderHeader"
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 12
            Rectangle {
                implicitWidth: 48
                implicitHeight: 48
                radius: 12
                color: "#E7EAFD"
                Text {
                    anchors.centerIn: parent
                    text: form.dropdown ? "\ue5c6" : form.typeName === "number" ? "\ue400" : "\ue262"
                    font.family: Styles.iconFont
                    font.pixelSize: 24
                    color: Styles.primary
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "placeholderTitle"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: "Configure " + form.typeTitle + " Placeholder"
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: Styles.onSurface
                }
                Text {
                    objectName: "placeholderSubtitle"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: form.dropdown ? "Select from predefined options"
                                        : form.typeName === "number" ? "Numeric value input" : "Free-form text input"
                    color: Styles.secondaryText
                }
            }
            ToolButton {
                objectName: "placeholderClose"
                text: "\ue5cd"
                font.family: Styles.iconFont
                Accessible.name: "Close"
                onClicked: form.model.cancel()
            }
        }

        Flickable {
            id: body

            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: bodyColumn.implicitHeight + 8
            contentHeight: bodyColumn.implicitHeight + 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: bodyColumn

                x: 20
                width: body.width - 40
                spacing: 8

                ColumnLayout {
                    objectName: "placeholderOptions"
                    visible: form.dropdown
                    Layout.fillWidth: true
                    // With the column's spacing, 16 to the default section.
                    Layout.bottomMargin: 8
                    spacing: 8
                    Text { text: "Dropdown Options"; font.weight: Font.DemiBold; color: Styles.onSurface }
                    RowLayout {
                        Layout.fillWidth: true
                        TextField {
                            id: optionField

                            objectName: "placeholderOption"
                            Layout.fillWidth: true
                            placeholderText: "Add an option"
                            // Named by its section's heading; the hint is its
                            // description.
                            Accessible.name: "Dropdown Options"
                            text: form.model !== null ? form.model.optionText : ""
                            onTextEdited: form.model.optionText = text
                            onAccepted: form.model.addOption()
                        }
                        Button {
                            objectName: "addPlaceholderOption"
                            text: "Add"
                            onClicked: form.model.addOption()
                        }
                    }
                    Flow {
                        objectName: "placeholderChips"
                        visible: form.hasOptions
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: form.model !== null ? form.model.options : []
                            delegate: Rectangle {
                                required property string modelData
                                required property int index
                                objectName: "placeholderChip-" + index
                                width: Math.min(200, chipRow.implicitWidth + 16)
                                height: 32
                                radius: 16
                                color: "#E7EAFD"
                                Row {
                                    id: chipRow
                                    x: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 4
                                    Text {
                                        width: Math.min(implicitWidth, 200 - 16 - removeChip.width - 4)
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData
                                        elide: Text.ElideRight
                                        color: Styles.onSurface
                                    }
                                    Text {
                                        id: removeChip
                                        objectName: "removePlaceholderOption"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "\ue5cd"
                                        font.family: Styles.iconFont
                                        font.pixelSize: 16
                                        color: Styles.secondaryText
                                        TapHandler { onTapped: form.model.removeOption(index) }
                                        // A button naming its option, pressed over the
                                        // bus, or by Enter or Space once Tab reaches it.
                                        Accessible.role: Accessible.Button
                                        Accessible.name: "Remove " + modelData
                                        Accessible.onPressAction: form.model.removeOption(index)
                                        activeFocusOnTab: true
                                        Keys.onPressed: event => {
                                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                                    || event.key === Qt.Key_Space) {
                                                form.model.removeOption(index)
                                                event.accepted = true
                                            }
                                        }
                                        FocusRing { radius: 8 }
                                    }
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "placeholderNoOptions"
                        visible: !form.hasOptions
                        text: "Add at least one option for the dropdown"
                        color: Styles.secondaryText
                    }
                }

                ColumnLayout {
                    objectName: "placeholderDefaultSection"
                    Layout.fillWidth: true
                    spacing: 8
                    opacity: form.dropdown && !form.hasOptions ? 0.5 : 1
                    Text { text: "Default Value"; font.weight: Font.DemiBold; color: Styles.onSurface }
                    ComboBox {
                        objectName: "placeholderDefaultChoice"
                        Accessible.name: "Default Value"
                        visible: form.dropdown
                        enabled: form.hasOptions
                        Layout.fillWidth: true
                        model: form.model !== null ? form.model.options : []
                        currentIndex: form.model !== null ? form.model.options.indexOf(form.model.defaultValue) : -1
                        displayText: currentIndex >= 0 ? currentText
                                                       : form.hasOptions ? "Select default option" : "Add options above first"
                        onActivated: index => form.model.chooseDefault(form.model.options[index])
                    }
                    // A text default takes line breaks and shows two lines,
                    // scrolling beyond them.
                    ScrollView {
                        objectName: "placeholderTextDefaultView"
                        visible: form.typeName === "text"
                        Layout.fillWidth: true
                        Layout.preferredHeight: textDefault.topPadding + textDefault.bottomPadding
                                                + 2 * textMetrics.lineSpacing
                        FormTextArea {
                            id: textDefault

                            objectName: form.typeName === "number" ? "" : "placeholderDefault"
                            Accessible.name: "Default Value"
                            wrapMode: TextArea.Wrap
                            placeholderText: "e.g., \"No abnormalities noted\""
                            inputMethodHints: Qt.ImhMultiLine
                            text: form.model !== null ? form.model.defaultValue : ""
                            onTextChanged: if (form.model !== null && text !== form.model.defaultValue)
                                               form.model.defaultValue = text
                        }
                        FontMetrics { id: textMetrics; font: textDefault.font }
                    }
                    TextField {
                        id: numberDefault

                        objectName: form.typeName === "number" ? "placeholderDefault" : ""
                        Accessible.name: "Default Value"
                        visible: form.typeName === "number"
                        Layout.fillWidth: true
                        placeholderText: "e.g., \"0\""
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        text: form.model !== null ? form.model.defaultValue : ""
                        // Only digits and points are kept: any other
                        // character an edit brings (typed or pasted) is
                        // dropped, and the caret stays after what is kept.
                        onTextEdited: {
                            const kept = text.replace(/[^0-9.]/g, "")
                            if (kept !== text) {
                                const caret = text.slice(0, cursorPosition).replace(/[^0-9.]/g, "").length
                                text = kept
                                cursorPosition = caret
                            }
                            form.model.defaultValue = kept
                        }
                    }
                    Text {
                        objectName: "placeholderDefaultNote"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: form.dropdown && !form.hasOptions ? "Add at least one option to set a default"
                                                                : "This value will be pre-filled when the macro is applied"
                        color: Styles.secondaryText
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Styles.divider
        }
        RowLayout {
            id: footer

            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8
            Button {
                id: deleteButton

                objectName: "placeholderDelete"
                visible: form.model !== null && form.model.canDelete
                text: "Delete"
                Accessible.name: "Delete"
                contentItem: Row {
                    spacing: 4
                    Text {
                        objectName: "placeholderDeleteIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\ue872"
                        font.family: Styles.iconFont
                        font.pixelSize: 18
                        color: Styles.error
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "placeholderDeleteLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Delete"
                        font: deleteButton.font
                        color: Styles.error
                    }
                }
                onClicked: form.model.remove()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "placeholderCancel"
                text: "Cancel"
                onClicked: form.model.cancel()
            }
            Button {
                objectName: "placeholderSave"
                text: form.model !== null && form.model.editing ? "Save" : "Add Placeholder"
                enabled: form.model !== null && form.model.canSave
                highlighted: true
                onClicked: form.model.save()
            }
        }
    }
}

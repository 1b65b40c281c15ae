import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The placeholder dialog over the editor: a dropdown's options (added one
// by one, each removable) and its default, or a field's default value;
// Save hands the placeholder back, Cancel leaves the text as it was.
Dialog {
    id: dialog

    // PlaceholderDialogModel; the dialog is open while it is set.
    property var model: null

    objectName: "placeholderConfigDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 400
    modal: true
    visible: model !== null
    title: model === null ? "" : model.typeName === "dropdown" ? "Dropdown" : model.typeName === "number" ? "Number" : "Text"
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: Styles.dialogBarrier }
    onRejected: if (model !== null) model.cancel()

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            visible: dialog.model !== null && dialog.model.typeName === "dropdown"
            TextField {
                id: optionField

                objectName: "placeholderOption"
                Layout.fillWidth: true
                placeholderText: "Add an option"
                text: dialog.model !== null ? dialog.model.optionText : ""
                onTextEdited: dialog.model.optionText = text
                onAccepted: dialog.model.addOption()
            }
            Button {
                objectName: "addPlaceholderOption"
                text: "Add"
                onClicked: dialog.model.addOption()
            }
        }
        Repeater {
            model: dialog.model !== null ? dialog.model.options : []
            delegate: RowLayout {
                required property string modelData
                required property int index
                Text { Layout.fillWidth: true; text: modelData }
                Button { text: "\u00D7"; flat: true; onClicked: dialog.model.removeOption(index) }
            }
        }
        TextField {
            objectName: "placeholderDefault"
            Layout.fillWidth: true
            placeholderText: "Default value"
            text: dialog.model !== null ? dialog.model.defaultValue : ""
            onTextEdited: dialog.model.defaultValue = text
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "placeholderCancel"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "placeholderSave"
            text: "Save"
            enabled: dialog.model !== null && dialog.model.canSave
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: dialog.model.save()
        }
    }
}

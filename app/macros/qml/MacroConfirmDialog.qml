import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The macro form's questions ("Save as a Dareduziv copy?", "Delete
// Macro", "Discard changes?"): 280 to 400 wide, one button per action;
// closing it otherwise is no answer.
Dialog {
    id: dialog

    // QmlConfirmDialog.
    property var question: null

    objectName: "macroConfirmDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(280, Math.min(400, implicitWidth))
    modal: true
    visible: question !== null && question.open
    title: question !== null ? question.title : ""
    Overlay.modal: DialogBarrier {}
    onRejected: if (question !== null) question.dismiss()

    contentItem: Text {
        text: dialog.question !== null ? dialog.question.text : ""
        wrapMode: Text.WordWrap
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 12
        spacing: 8
        Repeater {
            model: dialog.question !== null ? dialog.question.actions.slice().reverse() : []
            // Enter answers with the focused button, as Space does.
            delegate: Button {
                required property string modelData
                objectName: "confirm-" + modelData
                text: modelData
                onClicked: dialog.question.answer(modelData)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The placeholder dialog over the whole window: modal, 16 from the
// window's sides and 24 from its top and bottom, its own surface clear and
// the form on its card. Escape or a click beside it is Cancel. Open while
// `model` (a PlaceholderDialogModel) is set and has not ended.
Dialog {
    id: dialog

    property var model: null
    readonly property alias form: form

    objectName: "placeholderDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(480, (parent !== null ? parent.width : 512) - 32)
    height: Math.min(form.implicitHeight, (parent !== null ? parent.height * 0.85 : form.implicitHeight))
    topMargin: 24
    bottomMargin: 24
    leftMargin: 16
    rightMargin: 16
    padding: 0
    modal: true
    // Shown once its form holds the model, never before: the form picks the
    // field it opens on by the model's type.
    visible: form.model !== null && !form.model.finished
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Item {}
    Overlay.modal: DialogBarrier {}
    onOpened: form.focusFirstField()
    onClosed: if (model !== null && !model.finished) model.cancel()

    contentItem: PlaceholderConfigDialog {
        id: form
        model: dialog.model
    }
    DialogName {
        popup: dialog
        name: "Configure " + form.typeTitle + " Placeholder"
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The dictionary's modal confirmations: "Cancel" closes with no, the
// confirm button with yes; only yes runs `onYes`. A screen reader hears
// which entry the question is about with the dialog's name (the question
// itself may say only "this entry").
Dialog {
    id: dialog

    property string text: ""
    property string confirmLabel: "Delete"
    property var onYes: null
    // The entry asked about ("doctor smith → Dr. Smith"), or empty.
    property string subject: ""

    function ask(title, text, confirmLabel, onYes, subject) {
        dialog.title = title
        dialog.text = text
        dialog.confirmLabel = confirmLabel
        dialog.onYes = onYes
        dialog.subject = subject !== undefined ? subject : ""
        open()
    }

    objectName: "dictionaryConfirmDialog"
    anchors.centerIn: parent
    modal: true
    width: 420
    Overlay.modal: DialogBarrier {}
    DialogName {
        popup: dialog
        name: dialog.title
        description: dialog.subject
    }

    contentItem: Text {
        objectName: "confirmText"
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        text: dialog.text
        font.pixelSize: Styles.typography.body.pixelSize
        color: Styles.onSurface
    }
    // The two buttons on one line, the margins the row's own: a margin on
    // one button alone would lift it above the other.
    footer: Item {
        implicitHeight: buttons.implicitHeight + 12
        RowLayout {
            id: buttons
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: 16
            spacing: 8
            Item { Layout.fillWidth: true }
            AppTextButton {
                objectName: "confirmCancel"
                Layout.alignment: Qt.AlignVCenter
                label: "Cancel"
                action: () => dialog.close()
            }
            AppDangerButton {
                objectName: "confirmYes"
                Layout.alignment: Qt.AlignVCenter
                label: dialog.confirmLabel
                action: () => {
                    const yes = dialog.onYes
                    dialog.close()
                    if (yes !== null)
                        yes()
                }
            }
        }
    }
}

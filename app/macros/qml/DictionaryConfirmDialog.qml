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
    // The app's confirmation card: white, rounded, its title, question and
    // buttons 24 px in from its edges.
    leftPadding: 24
    rightPadding: 24
    topPadding: 16
    bottomPadding: 16
    background: Rectangle {
        radius: 16
        color: "#FFFFFF"
        border.color: "#E6E6E6"
    }
    header: Text {
        objectName: "confirmTitle"
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: dialog.title
        font.pixelSize: Styles.typography.title.pixelSize
        font.weight: Font.Bold
        color: Styles.onSurface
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
        implicitHeight: buttons.implicitHeight + 24
        RowLayout {
            id: buttons
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: 24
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

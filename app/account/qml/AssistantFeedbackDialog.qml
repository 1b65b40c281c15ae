import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// Why a reply was not helpful: one of six reasons (a row's click selects
// it or clears it when it is the selected one) and an optional comment of
// at most 254 characters. Without a reason the model warns and nothing is
// sent; a refusal keeps the entries. The update form is for a reply
// already marked not helpful.
Dialog {
    id: dialog

    property var model: null
    property string messageId: ""
    property bool updating: false
    property string reason: ""
    property bool submitting: false
    readonly property alias comment: commentField.text

    // Opens for one reply, its stored reason and comment taken once.
    function openFor(id, storedReason, storedComment, update) {
        messageId = id
        reason = storedReason
        commentField.text = storedComment
        updating = update
        submitting = false
        open()
    }
    function submit() {
        if (submitting || model === null) return
        if (model.submitDialogFeedback(messageId, reason, commentField.text)) submitting = true
    }

    objectName: "assistantFeedbackDialog"
    modal: true
    width: Math.min(375, parent !== null ? parent.width : 375)
    padding: 20
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    Overlay.modal: DialogBarrier {}
    background: Rectangle { radius: 12; color: "#FFFFFF" }

    Connections {
        target: dialog.model
        ignoreUnknownSignals: true
        function onDialogFeedbackEnded(id, ok) {
            if (id !== dialog.messageId || !dialog.visible) return
            dialog.submitting = false
            if (ok) dialog.close()
        }
    }

    contentItem: Column {
        spacing: 12
        Item {
            width: parent.width
            height: title.implicitHeight
            Text {
                id: title
                objectName: "assistantFeedbackTitle"
                text: dialog.updating ? "Update Assistant Feedback" : "Assistant Feedback"
                font.pixelSize: 17
                font.bold: true
                color: "#333333"
            }
            AppIconButton {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "\ue5cd"
                size: "small"
                tooltip: "Close"
                action: () => dialog.close()
            }
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: dialog.updating ? "Update your feedback about this assistant response."
                                  : "Tell us more about what was wrong with this response."
            font.pixelSize: 15
            color: "#333333"
        }
        Column {
            width: parent.width
            Repeater {
                model: dialog.model !== null ? dialog.model.feedbackReasons : []
                delegate: Item {
                    id: reasonRow
                    required property string modelData
                    objectName: "assistantFeedbackReason"
                    width: parent.width
                    height: 36
                    RadioButton {
                        id: radio
                        anchors.verticalCenter: parent.verticalCenter
                        checked: dialog.reason === reasonRow.modelData
                        onClicked: {
                            dialog.reason = reasonRow.modelData
                            commentField.focus = false
                        }
                    }
                    Text {
                        anchors.left: radio.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: reasonRow.modelData
                        font.pixelSize: 15
                        color: "#333333"
                    }
                    MouseArea {
                        anchors.fill: parent
                        anchors.leftMargin: radio.width
                        onClicked: {
                            dialog.reason = dialog.reason === reasonRow.modelData ? "" : reasonRow.modelData
                            commentField.focus = false
                        }
                    }
                }
            }
        }
        Text { id: commentLabel; text: "Additional feedback (optional)"; font.pixelSize: 12; font.bold: true; color: "#333333" }
        TextArea {
            id: commentField

            objectName: "assistantFeedbackComment"
            width: parent.width
            placeholderText: "Tell us more..."
            // Named by the label above it; the hint stays its description.
            Accessible.name: commentLabel.text
            wrapMode: TextEdit.Wrap
            font.pixelSize: 15
            onTextChanged: if (length > 254) remove(254, length)
            background: Rectangle { radius: 8; color: "#F3F3F3" }
        }
        AppFilledButton {
            objectName: "assistantFeedbackSubmit"
            width: parent.width
            label: dialog.updating ? "Update" : "Submit"
            size: "large"
            isLoading: dialog.submitting
            buttonEnabled: !dialog.submitting
            action: () => dialog.submit()
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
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

    // Four lines of the comment, with the field's padding.
    readonly property real commentFourLines: commentMetrics.lineSpacing * 4 + commentField.topPadding
                                             + commentField.bottomPadding
    readonly property real windowHeight: Overlay.overlay !== null ? Overlay.overlay.height
                                         : (parent !== null ? parent.height : implicitHeight)

    objectName: "assistantFeedbackDialog"
    modal: true
    width: Math.min(375, parent !== null ? parent.width : 375)
    // Never taller than the window it opens in; the middle part scrolls.
    margins: 8
    height: Math.min(implicitHeight, windowHeight - 2 * margins)
    padding: 20
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    Overlay.modal: DialogBarrier {}
    background: Rectangle { radius: 12; color: "#FFFFFF" }

    FontMetrics {
        id: commentMetrics
        font: commentField.font
    }

    Connections {
        target: dialog.model
        ignoreUnknownSignals: true
        function onDialogFeedbackEnded(id, ok) {
            if (id !== dialog.messageId || !dialog.visible) return
            dialog.submitting = false
            if (ok) dialog.close()
        }
    }

    contentItem: ColumnLayout {
        spacing: 12
        Item {
            Layout.fillWidth: true
            implicitHeight: title.implicitHeight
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
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: dialog.updating ? "Update your feedback about this assistant response."
                                  : "Tell us more about what was wrong with this response."
            font.pixelSize: 15
            color: "#333333"
        }
        // The reasons and the comment scroll between the prompt and the
        // button, so that the button stays on a short window.
        Flickable {
            id: middle

            objectName: "assistantFeedbackMiddle"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            Layout.minimumHeight: Math.min(contentHeight, 48)
            contentWidth: width
            contentHeight: middleColumn.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: middle.contentHeight > middle.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            Column {
                id: middleColumn
                width: middle.width
                spacing: 12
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
                // One line, growing to four; past four the field scrolls.
                Flickable {
                    id: commentBox

                    objectName: "assistantFeedbackCommentBox"
                    width: parent.width
                    height: Math.min(commentField.implicitHeight, dialog.commentFourLines)
                    contentWidth: width
                    contentHeight: commentField.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    TextArea.flickable: FormTextArea {
                        id: commentField

                        objectName: "assistantFeedbackComment"
                        placeholderText: "Tell us more..."
                        // Named by the label above it; the hint stays its description.
                        Accessible.name: commentLabel.text
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 15
                        onTextChanged: if (length > 254) remove(254, length)
                        onActiveFocusChanged: if (activeFocus) revealComment.restart()
                        background: Rectangle { radius: 8; color: "#F3F3F3" }
                    }
                }
            }
        }
        AppFilledButton {
            objectName: "assistantFeedbackSubmit"
            Layout.fillWidth: true
            label: dialog.updating ? "Update" : "Submit"
            size: "large"
            isLoading: dialog.submitting
            buttonEnabled: !dialog.submitting
            action: () => dialog.submit()
        }
    }

    // 100 ms after the comment takes the focus the middle part scrolls to
    // its end, bringing the field into view above the button.
    Timer {
        id: revealComment
        interval: 100
        onTriggered: {
            if (!dialog.visible || middle.contentHeight <= middle.height)
                return
            scrollToEnd.to = middle.contentHeight - middle.height
            scrollToEnd.restart()
        }
    }
    NumberAnimation {
        id: scrollToEnd
        target: middle
        property: "contentY"
        duration: 300
        easing.type: Easing.OutCubic
    }
}

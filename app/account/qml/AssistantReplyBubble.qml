import QtQuick
import Ovelin.Shell

// One message of the chat view: the user's as a right-aligned bubble of
// plain selectable text; a reply as its Markdown, its tool steps, the
// failure notice and, under a finished reply with text, its actions:
// Regenerate, Copy, Helpful and Not helpful. The row keeps its own mark
// until the stored feedback changes, and its submitting flag; "Not
// helpful" opens the feedback dialog through the panel.
Item {
    id: bubble

    // A bubble map of the model (id, fromUser, text, blocks, streaming,
    // failed, showsActions, offersRegenerate, helpful, toolSteps).
    property var message: ({})
    property var model: null
    // Opens the feedback dialog for this reply.
    property var openFeedback: null
    // The reply's stored feedback (1 helpful, 0 not helpful, -1 none), and
    // the mark shown: a press marks at once, and the mark follows the stored
    // value again whenever that changes.
    readonly property int storedFeedback: message.helpful !== undefined ? message.helpful : -1
    property int mark: storedFeedback
    onStoredFeedbackChanged: mark = storedFeedback
    property bool submitting: false
    readonly property bool generating: model !== null && model.isGenerating

    function pressMark(helpful) {
        const step = model.quickFeedbackStep(mark, helpful)
        if (step === "nothing") return
        if (step === "openDialog") {
            if (openFeedback !== null) openFeedback(message.id)
            return
        }
        mark = helpful ? 1 : 0
        submitting = true
        model.submitQuickFeedback(message.id, helpful)
    }

    objectName: message.fromUser ? "assistantUserBubble" : "assistantReplyBubble"
    implicitHeight: message.fromUser ? userBox.height : replyColumn.implicitHeight

    Connections {
        target: bubble.model
        ignoreUnknownSignals: true
        function onQuickFeedbackEnded(messageId, ok, helpful) {
            if (messageId !== bubble.message.id) return
            bubble.submitting = false
            if (!ok) {
                bubble.mark = bubble.model.storedMark(messageId)
            } else if (!helpful && bubble.openFeedback !== null) {
                bubble.openFeedback(messageId)
            }
        }
    }

    Rectangle {
        id: userBox

        visible: bubble.message.fromUser === true
        anchors.right: parent.right
        width: Math.min(userText.implicitWidth, bubble.width - 28) + 28
        height: userText.height + 20
        radius: 14
        color: "#EEF1FE"
        TextEdit {
            id: userText

            objectName: "assistantUserText"
            // The question as a screen reader reads it: a static text of
            // its words.
            readonly property string accessibleName: text
            Accessible.name: accessibleName
            x: 14
            y: 10
            width: Math.min(implicitWidth, bubble.width - 28)
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: bubble.message.text !== undefined ? bubble.message.text : ""
            font.pixelSize: 15
            color: "#333333"
        }
    }

    Column {
        id: replyColumn

        visible: bubble.message.fromUser !== true
        width: parent.width
        spacing: 6
        AssistantMarkdownView {
            width: parent.width
            visible: bubble.message.text !== undefined && bubble.message.text !== ""
            blocks: bubble.message.blocks !== undefined ? bubble.message.blocks : []
            model: bubble.model
        }
        Column {
            objectName: "assistantToolSteps"
            spacing: 4
            visible: bubble.message.toolSteps !== undefined && bubble.message.toolSteps.length > 0
            Repeater {
                model: bubble.message.toolSteps !== undefined ? bubble.message.toolSteps : []
                delegate: Row {
                    required property var modelData
                    spacing: 6
                    Text {
                        text: modelData.status === "done" ? "\ue5ca" : (modelData.status === "error" ? "\ue000" : "\ue88b")
                        font.family: Styles.iconFont
                        font.pixelSize: 12
                        color: modelData.status === "done" ? "#479E4C" : (modelData.status === "error" ? "#BB1411" : "#8A8A8A")
                    }
                    Text { text: modelData.text; font.pixelSize: 13; color: "#333333" }
                }
            }
        }
        Row {
            objectName: "assistantFailedReply"
            visible: bubble.message.failed === true
            spacing: 6
            Text { text: "\ue000"; font.family: Styles.iconFont; font.pixelSize: 16; color: Styles.error }
            Text { text: "Failed to generate response."; font.pixelSize: 13; color: Styles.error }
        }
        Item {
            objectName: "assistantReplyActions"
            visible: bubble.message.showsActions === true
            width: parent.width
            height: 32
            Row {
                spacing: 4
                AppIconButton {
                    objectName: "assistantRegenerate"
                    icon: "\ue5d5"
                    size: "small"
                    tooltip: "Regenerate"
                    buttonEnabled: bubble.message.offersRegenerate === true && !bubble.generating
                    action: () => bubble.model.regenerate(bubble.message.id)
                }
                AppSecondaryButton {
                    objectName: "assistantCopy"
                    label: "Copy"
                    size: "small"
                    leadingIcon: "\ue14d"
                    buttonEnabled: !bubble.generating
                    action: () => bubble.model.copyReply(bubble.message.id)
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 4
                AppIconButton {
                    objectName: "assistantHelpful"
                    icon: bubble.mark === 1 ? "\uf0f8" : "\ue8dc"
                    size: "small"
                    tooltip: bubble.mark === 1 ? "Marked as helpful" : "Helpful"
                    buttonEnabled: !bubble.generating && !bubble.submitting
                    action: () => bubble.pressMark(true)
                }
                AppIconButton {
                    objectName: "assistantNotHelpful"
                    icon: bubble.mark === 0 ? "\uf0f7" : "\ue8db"
                    size: "small"
                    color: bubble.mark === 0 ? "#BB1411" : "#1A1A1A"
                    tooltip: bubble.mark === 0 ? "Marked as not helpful" : "Not helpful"
                    buttonEnabled: !bubble.generating && !bubble.submitting
                    action: () => bubble.pressMark(false)
                }
            }
        }
    }
}

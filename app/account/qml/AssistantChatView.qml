import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The chat view: without an active chat only the placeholder; while the
// chat's messages load a spinner; a load that failed says so with "Retry";
// then the listed messages, kept scrolled to the newest, above the
// composer. A reply, once written, is told to a screen reader in its
// words (the keyboard stays in the composer meanwhile).
Item {
    id: chatView

    property var model: null
    property var openFeedback: null
    readonly property string state: model === null ? "none" : model.messagesState
    readonly property var messages: model === null ? [] : model.messages
    readonly property bool generating: model !== null && model.isGenerating

    // The newest reply's words, without their markup; empty when the
    // newest message is the user's or the reply has no words.
    function newestReplyWords() {
        const last = messages.length > 0 ? messages[messages.length - 1] : null
        if (last === null || last.fromUser === true)
            return ""
        const blocks = last.blocks !== undefined ? last.blocks : []
        const words = blocks.map(b => (b.bullet !== undefined && b.bullet !== "" ? b.bullet + " " : "")
                                      + b.inlines.map(i => i.text !== undefined ? i.text : "").join(""))
        return words.join(" ").trim()
    }
    onGeneratingChanged: {
        if (!generating)
            Qt.callLater(() => replyAnnouncer.say(chatView.newestReplyWords()))
    }

    objectName: "assistantChatView"

    LiveAnnouncer {
        id: replyAnnouncer
        objectName: "assistantReplyAnnouncer"
    }

    Column {
        objectName: "assistantConversationPlaceholder"
        anchors.centerIn: parent
        visible: chatView.state === "none" || (chatView.state === "list" && chatView.messages.length === 0)
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "\ue0ca"
            font.family: Styles.iconFont
            font.pixelSize: 48
            color: "#B0B0B0"
        }
        Text { text: "Start a conversation"; font.pixelSize: 15; color: "#333333" }
    }
    LoadingSpinner {
        anchors.centerIn: parent
        visible: chatView.state === "loading"
    }
    Column {
        objectName: "assistantMessagesFailed"
        anchors.centerIn: parent
        visible: chatView.state === "failed"
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "\ue000"
            font.family: Styles.iconFont
            font.pixelSize: 32
            color: "#BB1411"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Failed to load messages"
            font.pixelSize: 15
            color: "#333333"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        AppSecondaryButton {
            objectName: "assistantMessagesRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            size: "small"
            label: "Retry"
            action: () => chatView.model.retryFetch()
        }
    }
    ListView {
        id: list

        objectName: "assistantMessageList"
        visible: chatView.state === "list" && chatView.messages.length > 0
        anchors.top: parent.top
        anchors.bottom: composer.top
        anchors.bottomMargin: 8
        width: parent.width
        clip: true
        spacing: 12
        model: chatView.messages
        delegate: AssistantReplyBubble {
            required property var modelData
            width: list.width
            message: modelData
            model: chatView.model
            openFeedback: chatView.openFeedback
        }
        onCountChanged: Qt.callLater(scrollToEnd)
        onContentHeightChanged: Qt.callLater(scrollToEnd)
        function scrollToEnd() {
            if (!visible) return
            scroll.from = contentY
            scroll.to = Math.max(0, contentHeight - height + originY)
            scroll.restart()
        }
        NumberAnimation {
            id: scroll
            target: list
            property: "contentY"
            duration: 200
            easing.type: Easing.OutCubic
        }
    }
    AssistantComposer {
        id: composer

        visible: chatView.state === "list"
        anchors.bottom: parent.bottom
        width: parent.width
        model: chatView.model
    }
}

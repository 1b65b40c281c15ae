import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The assistant's floating panel, 438 x 500: its header ("Chat History",
// the title with its chat menu, "Collapse") over the view the model names
// (the new chat, the chat, the history), with the delete confirmation and
// the feedback dialog. Without a model it shows its header only.
Rectangle {
    id: panel

    property var model: null
    property var closeHandler: null
    readonly property string view: model === null ? "" : model.view
    property string pendingDelete: ""
    readonly property alias chatMenu: chatMenu
    readonly property alias deleteDialog: deleteDialog
    readonly property alias feedbackDialog: feedbackDialog

    function askDelete(chatId) {
        pendingDelete = chatId
        deleteDialog.open()
    }
    function openFeedback(messageId) {
        const messages = model.messages
        for (let i = 0; i < messages.length; ++i) {
            if (messages[i].id !== messageId) continue
            feedbackDialog.openFor(messageId, messages[i].feedbackReason, messages[i].feedbackComment,
                                   model.storedMark(messageId) === 0)
            return
        }
    }

    objectName: "assistantPanel"
    width: 438
    height: 500
    radius: 12
    color: "#FFFFFF"
    border.color: Styles.divider
    clip: true

    Item {
        id: header

        objectName: "assistantPanelHeader"
        width: parent.width
        height: 48
        AppSecondaryButton {
            objectName: "assistantChatHistoryButton"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            label: "Chat History"
            size: "small"
            action: () => { if (panel.model !== null) panel.model.toggleHistory() }
        }
        Item {
            id: title

            objectName: "assistantTitleMenu"
            anchors.centerIn: parent
            width: titleRow.implicitWidth
            height: titleRow.implicitHeight
            Row {
                id: titleRow
                spacing: 6
                TintedImage {
                    asset: "assets/magic_button_colored.svg"
                    size: 20
                    tinting: false
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text { text: "Assistant"; font.pixelSize: 17; font.bold: true; color: "#333333" }
                Text {
                    text: "\ue5c5"
                    font.family: Styles.iconFont
                    font.pixelSize: 18
                    color: "#333333"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea {
                objectName: "assistantTitleMenuArea"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                function toggleMenu() {
                    chatMenu.visible ? chatMenu.close() : chatMenu.openWith(panel.model === null ? false : panel.model.hasActiveChat,
                                                                            panel.model === null ? "" : panel.model.activeChatId)
                }
                onClicked: toggleMenu()
                // The title opens the chat menu for a screen reader too,
                // telling whether it is open, and by Enter or Space once Tab
                // reaches it.
                Accessible.role: Accessible.Button
                Accessible.name: "Assistant"
                Accessible.onPressAction: toggleMenu()
                readonly property bool accessibleExpanded: chatMenu.visible
                activeFocusOnTab: true
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        toggleMenu()
                        event.accepted = true
                    }
                }
                FocusRing { radius: 6 }
            }
        }
        AppSecondaryButton {
            objectName: "assistantCollapseButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            label: "Collapse"
            size: "small"
            leadingIcon: "\ue5ce"
            action: () => { if (panel.closeHandler !== null) panel.closeHandler() }
        }
    }

    Item {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        anchors.topMargin: 4
        visible: panel.model !== null
        Loader {
            anchors.fill: parent
            sourceComponent: panel.view === "history" ? historyView : (panel.view === "activeChat" ? chatView : newChatView)
        }
        Component { id: newChatView; AssistantNewChatView { model: panel.model } }
        Component { id: chatView; AssistantChatView { model: panel.model; openFeedback: panel.openFeedback } }
        Component { id: historyView; AssistantHistoryView { model: panel.model; askDelete: panel.askDelete } }
    }

    // The chat menu, over the whole panel; a click beside it closes it.
    Popup {
        id: chatMenu

        property bool chatActive: false
        property string chatId: ""
        function openWith(active, id) {
            chatActive = active
            chatId = id
            open()
        }

        objectName: "assistantChatMenu"
        // Open, the menu takes the keyboard on its first row; Escape
        // closes it.
        focus: true
        onOpened: newChatRow.forceActiveFocus(Qt.PopupFocusReason)
        x: (panel.width - width) / 2
        y: header.height - 4
        width: 160
        padding: 4
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        background: Rectangle { radius: 8; color: "#FFFFFF"; border.color: Styles.divider }
        contentItem: Column {
            MenuActionRow {
                id: newChatRow
                objectName: "assistantMenuNewChat"
                width: parent.width
                icon: "\ue145"
                label: "New Chat"
                action: () => {
                    chatMenu.close()
                    panel.model.startNewChat()
                }
            }
            MenuActionRow {
                objectName: "assistantMenuDeleteChat"
                visible: chatMenu.chatActive
                width: parent.width
                icon: "\ue872"
                label: "Delete Chat"
                iconColor: "#BB1411"
                action: () => {
                    chatMenu.close()
                    panel.askDelete(chatMenu.chatId)
                }
            }
        }
    }

    Dialog {
        id: deleteDialog

        objectName: "assistantDeleteDialog"
        anchors.centerIn: parent
        width: 340
        modal: true
        title: "Delete chat?"
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        Overlay.modal: DialogBarrier {}
        contentItem: Text { text: "This conversation will be permanently deleted."; wrapMode: Text.Wrap; font.pixelSize: 15 }
        footer: Row {
            spacing: 8
            padding: 12
            layoutDirection: Qt.RightToLeft
            AppFilledButton {
                objectName: "assistantDeleteConfirm"
                size: "small"
                label: "Delete"
                action: () => {
                    deleteDialog.close()
                    if (panel.pendingDelete !== "") panel.model.deleteChat(panel.pendingDelete)
                    panel.pendingDelete = ""
                }
            }
            AppSecondaryButton {
                objectName: "assistantDeleteCancel"
                size: "small"
                label: "Cancel"
                action: () => {
                    deleteDialog.close()
                    panel.pendingDelete = ""
                }
            }
        }
    }
    AssistantFeedbackDialog {
        id: feedbackDialog

        anchors.centerIn: parent
        model: panel.model
    }
}

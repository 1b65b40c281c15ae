import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The history view: the search over the chats' titles and "New Chat",
// then the chats, most recently updated first, each with its time label
// and a delete button shown while the row is hovered or focused; a list
// that failed to load says so.
Item {
    id: history

    property var model: null
    // Asks to delete a chat (the panel confirms first).
    property var askDelete: null
    readonly property var chats: model === null ? [] : model.chats

    objectName: "assistantHistoryView"

    Row {
        id: top

        width: parent.width
        spacing: 8
        TextField {
            id: search

            objectName: "assistantHistorySearch"
            width: parent.width - newChatButton.width - 8
            placeholderText: "Search conversations..."
            // The hint is the field's only label.
            Accessible.name: placeholderText
            leftPadding: 30
            text: history.model === null ? "" : history.model.searchQuery
            onTextEdited: if (history.model !== null) history.model.searchQuery = text
            Text {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "\ue8b6"
                font.family: Styles.iconFont
                font.pixelSize: 16
                color: "#8A8A8A"
            }
        }
        AppSecondaryButton {
            id: newChatButton

            objectName: "assistantHistoryNewChat"
            label: "New Chat"
            leadingIcon: "\ue145"
            action: () => history.model.startNewChat()
        }
    }
    Item {
        anchors.top: top.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        LoadingSpinner {
            anchors.centerIn: parent
            visible: history.model !== null && history.model.chatsState === "loading"
        }
        Text {
            objectName: "assistantHistoryFailed"
            anchors.centerIn: parent
            visible: history.model !== null && history.model.chatsState === "failed"
            text: "Failed to load history"
            font.pixelSize: 15
            color: "#333333"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Column {
            objectName: "assistantHistoryEmpty"
            anchors.centerIn: parent
            visible: history.model !== null && history.model.chatsState === "list" && history.chats.length === 0
            spacing: 8
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: history.model !== null && history.model.searchActive ? "\uea76" : "\ue0ca"
                font.family: Styles.iconFont
                font.pixelSize: 48
                color: "#B0B0B0"
            }
            Text {
                text: history.model !== null && history.model.searchActive ? "No results found" : "No conversations yet"
                font.pixelSize: 15
                color: "#333333"
            }
        }
        ListView {
            id: rows

            objectName: "assistantHistoryList"
            anchors.fill: parent
            // 4 px of space above the first row and below the last.
            topMargin: 4
            bottomMargin: 4
            visible: history.chats.length > 0
            clip: true
            model: history.chats
            delegate: Rectangle {
                id: row

                required property var modelData
                // The delete button shows while the row is hovered or has the
                // keyboard, and stays while the keyboard is on it.
                readonly property bool lit: rowMouse.containsMouse || activeFocus || deleteButton.activeFocus

                objectName: "assistantHistoryRow"
                width: rows.width
                height: rowTexts.implicitHeight + 16
                radius: 6
                activeFocusOnTab: true
                color: modelData.active ? "#E6EBFD" : (lit ? Styles.menuHover : "transparent")
                border.width: 2
                border.color: activeFocus ? Qt.rgba(0.07, 0.2, 0.93, 0.4) : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: modelData.title
                Accessible.selected: modelData.active
                Accessible.onPressAction: history.model.selectChat(modelData.id)
                Keys.onReturnPressed: history.model.selectChat(modelData.id)
                Keys.onSpacePressed: history.model.selectChat(modelData.id)
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: history.model.selectChat(row.modelData.id)
                }
                Column {
                    id: rowTexts

                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28 - 32
                    Text {
                        width: parent.width
                        text: row.modelData.title
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        font.weight: row.modelData.active ? 600 : 400
                        color: "#333333"
                    }
                    Text {
                        text: row.modelData.timeLabel
                        font.pixelSize: 12
                        color: Styles.secondaryText
                    }
                }
                AppIconButton {
                    id: deleteButton
                    objectName: "assistantHistoryDelete"
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "\ue872"
                    size: "small"
                    tooltip: "Delete"
                    semanticLabel: "Delete " + row.modelData.title
                    opacity: row.lit ? 1 : 0
                    enabled: row.lit
                    Behavior on opacity { NumberAnimation { duration: 120 } }
                    action: () => { if (history.askDelete !== null) history.askDelete(row.modelData.id) }
                }
            }
        }
    }
}

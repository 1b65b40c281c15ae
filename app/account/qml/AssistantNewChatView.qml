import QtQuick
import Ovelin.Shell

// The new-chat view: the greeting, three suggestions that send their text
// at once (not while a reply streams anywhere: a new stream would end that
// one), and the composer.
Item {
    id: newChat

    property var model: null
    readonly property var suggestions: ["I want to give product feedback.", "Teach me how to use the product.",
                                        "I want to ask a clinical question."]

    objectName: "assistantNewChatView"

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -composer.height / 2
        spacing: 12
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            TintedImage {
                asset: "assets/magic_button_colored.svg"
                size: 24
                tinting: false
                anchors.verticalCenter: parent.verticalCenter
            }
            Text { text: "Ovelin Assistant"; font.pixelSize: 24; font.bold: true; color: "#333333" }
        }
        Column {
            spacing: 8
            Repeater {
                model: newChat.suggestions
                delegate: Rectangle {
                    required property string modelData
                    readonly property bool live: newChat.model !== null && !newChat.model.isGenerating
                    objectName: "assistantSuggestion"
                    opacity: live ? 1 : 0.5
                    width: chipText.implicitWidth + 24
                    height: chipText.implicitHeight + 12
                    radius: height / 2
                    border.color: Styles.divider
                    color: chipMouse.containsMouse ? Styles.menuHover : "#FFFFFF"
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: parent.modelData
                        font.pixelSize: 13
                        color: "#333333"
                    }
                    MouseArea {
                        id: chipMouse
                        anchors.fill: parent
                        enabled: parent.live
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        function ask() { if (newChat.model !== null && parent.live) newChat.model.send(parent.modelData) }
                        onClicked: ask()
                        Accessible.role: Accessible.Button
                        Accessible.name: parent.modelData
                        Accessible.onPressAction: ask()
                    }
                }
            }
        }
    }
    AssistantComposer {
        id: composer

        anchors.bottom: parent.bottom
        width: parent.width
        model: newChat.model
    }
}

import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// A small "Beta" pill; while the pointer is over it a card with the title
// and the message floats beside it.
Item {
    id: badge

    property string label: "Beta"
    property string title: "Beta feature"
    property string message: "This is still in beta, so some things may not work as expected. Please leave us feedback with \"Rate this dictation\" after a session."
    readonly property bool cardShown: hover.containsMouse
    readonly property alias card: cardBox

    objectName: "betaBadge"
    implicitWidth: pill.width
    implicitHeight: pill.height
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ". " + message

    Rectangle {
        id: pill
        width: pillText.implicitWidth + 14
        height: 20
        radius: height / 2
        color: "#E6EBFF"
        Text {
            id: pillText
            anchors.centerIn: parent
            text: badge.label
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: "#0D28BF"
        }
    }
    MouseArea {
        id: hover
        anchors.fill: pill
        hoverEnabled: true
    }
    // In the window's overlay, so the rows under the badge do not cover it.
    Popup {
        visible: badge.cardShown
        focus: false
        closePolicy: Popup.NoAutoClose
        padding: 0
        background: null
        x: pill.width + 8
        y: -8
        width: 260
        height: cardBox.implicitHeight
        contentItem: Rectangle {
            id: cardBox
            objectName: "betaCard"
            implicitHeight: cardColumn.implicitHeight + 24
            radius: 8
            color: "#FFFFFF"
            border.color: Styles.divider
            Column {
                id: cardColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 4
                Text {
                    text: badge.title
                    font.weight: Font.DemiBold
                    color: Styles.onSurface
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: badge.message
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Styles.secondaryText
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls

// The rate nudge: "How was it?" with Good, Needs work and Dismiss (hold to
// stop asking); answered, the thanks.
Rectangle {
    id: card

    property bool answered: false
    property var answer: null
    property var dismiss: null
    property var pointerDown: null
    property OverlayPalette colours
    objectName: "rateNudge"
    width: content.width + 24
    height: 40
    radius: 12
    color: colours.cardBackground
    border.width: 1
    border.color: colours.cardBorder

    Row {
        id: content
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        opacity: 1
        Text {
            objectName: "rateNudgeText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 200)
            text: card.answered ? "Thanks for the feedback." : "How was it?"
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: card.colours.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            color: card.colours.darkText
        }
        Repeater {
            model: card.answered ? [] : [
                { name: "rateGood", glyph: "\ue8dc", tip: "Good" },
                { name: "rateNeedsWork", glyph: "\ue8db", tip: "Needs work" },
                { name: "rateDismiss", glyph: "\ue5cd", tip: "Dismiss (hold to stop asking)" }]
            Item {
                required property var modelData
                objectName: modelData.name
                Accessible.role: Accessible.Button
                Accessible.name: modelData.tip
                // A screen reader presses it as a click does.
                Accessible.onPressAction: {
                    if (modelData.name === "rateDismiss")
                        card.dismiss(false)
                    else
                        card.answer(modelData.name === "rateGood" ? "positive" : "negative")
                }
                width: 28
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: area.containsMouse ? "#F1F3FE" : "transparent"
                }
                Text {
                    anchors.centerIn: parent
                    font.family: card.colours.iconFont
                    font.pixelSize: 18
                    text: modelData.glyph
                    color: card.colours.primary
                }
                AppToolTip {
                    visible: area.containsMouse
                    text: modelData.tip
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onPressed: {
                        if (card.pointerDown !== null)
                            card.pointerDown()
                    }
                    onClicked: {
                        if (modelData.name === "rateDismiss")
                            card.dismiss(false)
                        else
                            card.answer(modelData.name === "rateGood" ? "positive" : "negative")
                    }
                    onPressAndHold: {
                        if (modelData.name === "rateDismiss")
                            card.dismiss(true)
                    }
                }
            }
        }
    }

    // From one form to the other: sliding in from 8 % while fading in.
    onAnsweredChanged: swap.restart()
    ParallelAnimation {
        id: swap
        NumberAnimation { target: content; property: "opacity"; from: 0; to: 1; duration: 240 }
        NumberAnimation { target: content; property: "x"; from: 12 + card.width * 0.08; to: 12; duration: 240 }
    }
}

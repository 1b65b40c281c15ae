import QtQuick
import QtQuick.Controls

// The rate nudge: "How was it?" with Good, Needs work and Dismiss (hold to
// stop asking); answered, the thanks with its check. From one to the other
// over 240 ms: the incoming row fades in sliding from 8 % of its width to
// the right (ease-out cubic), the outgoing one fades out (ease-in cubic).
Rectangle {
    id: card

    property bool answered: false
    property var answer: null
    property var dismiss: null
    property var pointerDown: null
    property OverlayPalette colours
    readonly property Item shownRow: answered ? thanks : question

    objectName: "rateNudge"
    width: shownRow.width + 24
    height: 40
    radius: 12
    color: colours.cardBackground
    border.width: 1
    border.color: colours.cardBorder
    clip: true

    Row {
        id: question

        objectName: "rate-nudge-question"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        visible: opacity > 0
        opacity: card.answered ? 0 : 1
        Text {
            objectName: "rateNudgeText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 200)
            text: "How was it?"
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: card.colours.fontFamily
            font.pixelSize: 15
            font.weight: Font.Bold
            color: card.colours.darkText
        }
        Repeater {
            model: [
                // The thumbs in outline (thumb_up_off_alt, thumb_down_off_alt).
                { name: "rateGood", glyph: "\ue9f3", tip: "Good" },
                { name: "rateNeedsWork", glyph: "\ue9f2", tip: "Needs work" },
                { name: "rateDismiss", glyph: "\ue5cd", tip: "Dismiss (hold to stop asking)" }]
            Item {
                required property var modelData
                objectName: modelData.name
                enabled: !card.answered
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
                    objectName: modelData.name + "Icon"
                    anchors.centerIn: parent
                    font.family: card.colours.iconFont
                    font.pixelSize: 18
                    text: modelData.glyph
                    color: modelData.name === "rateDismiss" ? card.colours.mutedText : card.colours.primary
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

    Row {
        id: thanks

        objectName: "rate-nudge-thanks"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        visible: opacity > 0
        opacity: card.answered ? 1 : 0
        Text {
            objectName: "rateNudgeThanksIcon"
            anchors.verticalCenter: parent.verticalCenter
            font.family: card.colours.iconFont
            font.pixelSize: 18
            text: "\ue5ca"
            color: card.colours.success
        }
        Text {
            objectName: "rateNudgeThanksText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 200)
            text: "Thanks for the feedback."
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: card.colours.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            color: card.colours.darkText
        }
    }

    onAnsweredChanged: {
        swap.incoming = answered ? thanks : question
        swap.outgoing = answered ? question : thanks
        swap.restart()
    }
    ParallelAnimation {
        id: swap

        property Item incoming: null
        property Item outgoing: null

        NumberAnimation {
            target: swap.incoming
            property: "opacity"
            from: 0
            to: 1
            duration: 240
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: swap.incoming
            property: "x"
            from: 12 + (swap.incoming !== null ? swap.incoming.width * 0.08 : 0)
            to: 12
            duration: 240
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: swap.outgoing
            property: "opacity"
            from: 1
            to: 0
            duration: 240
            easing.type: Easing.InCubic
        }
    }
}

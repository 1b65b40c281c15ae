import QtQuick
import Ovelin.Shell

// The flow's card: its state icon and title, and the text so far with the
// selection and the macro fields marked (runs from the model). The compact
// form shows a second flow above the pad and scrolls by the user too.
Rectangle {
    id: card

    property string flowState: "inactive"
    property string title
    property var runs: []
    property real textHeight: 78.4
    property bool compact: false
    // The pushed text and selection in UTF-16 units (-1: none), for the
    // scroll that follows them.
    property string plainText
    property int selectionStart: -1
    property int selectionEnd: -1
    property string lastText
    property string lastSelection
    property OverlayPalette colours
    property real spin: 0
    readonly property alias flick: flick

    objectName: compact ? "secondFlowCard" : "liveTranscriptCard"
    height: 12 + header.height + 8 + textHeight + 12
    radius: 12
    color: colours.primary
    // While processing the border is the turning gradient ring below.
    border.width: flowState === "processing" ? 0 : flowState === "complete" || flowState === "error" ? 1.8 : 1
    border.color: flowState === "complete" ? Qt.rgba(colours.success.r, colours.success.g, colours.success.b, 0.8)
                : flowState === "error" ? Qt.rgba(colours.error.r, colours.error.g, colours.error.b, 0.8)
                : colours.accentGradient[1]

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, "<br>")
    }
    function richText(runs) {
        var out = ""
        for (var i = 0; i < runs.length; ++i) {
            const run = runs[i]
            if (run.style === "selection")
                out += "<span style=\"font-weight:bold; color:#FFFFFF; background-color:#1A73E8\">" + escaped(run.text) + "</span>"
            else if (run.style === "macro")
                out += "<i><b>" + escaped(run.text) + "</b></i>"
            else
                out += escaped(run.text)
        }
        return out
    }
    function scrollTo(offset, duration) {
        scroll.duration = duration
        flick.contentY = offset
    }
    function scrollToEnd() {
        scrollTo(Math.max(0, flick.contentHeight - flick.height), 120)
    }
    // At every change: a caret at the end scrolls to the end, a selection
    // elsewhere comes to the middle; text alone scrolls to the end.
    function follow() {
        const key = selectionStart + "-" + selectionEnd
        const textChanged = plainText !== lastText
        const selectionChanged = key !== lastSelection
        lastText = plainText
        lastSelection = key
        const length = plainText.length
        const extent = Math.max(0, flick.contentHeight - flick.height)
        if (selectionStart >= 0 && selectionEnd >= selectionStart && length > 0 && (textChanged || selectionChanged)) {
            if (selectionStart === length && selectionEnd === length) {
                scrollToEnd()
                return
            }
            const offset = (extent + flick.height) * (selectionStart / length) - flick.height / 2
            scrollTo(Math.min(extent, Math.max(0, offset)), 160)
        } else if (textChanged) {
            scrollToEnd()
        }
    }
    onRunsChanged: Qt.callLater(follow)
    // A second flow over the pad shows its newest text when its label
    // changes.
    onTitleChanged: {
        if (compact)
            Qt.callLater(scrollToEnd)
    }
    // The completion icon scales in each time the state becomes complete.
    onFlowStateChanged: {
        if (flowState === "complete") {
            scaleIn.restart()
        } else {
            scaleIn.stop()
            doneIcon.scale = 0
        }
    }

    GradientRing {
        objectName: "cardBorderRing"
        anchors.fill: parent
        visible: card.flowState === "processing"
        angle: card.spin
        colors: card.colours.accentGradient
    }

    Row {
        id: header
        x: 16
        y: 12
        spacing: 6
        height: 18
        Item {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            // The status ring: 12 px, as the pill's processing ring.
            GradientRing {
                objectName: "cardStateRing"
                anchors.centerIn: parent
                width: 12
                height: 12
                visible: card.flowState === "pending" || card.flowState === "recording" || card.flowState === "processing"
                angle: card.flowState === "processing" ? card.spin : 0
                colors: card.colours.accentGradient
            }
            Text {
                id: doneIcon
                objectName: "cardDone"
                anchors.centerIn: parent
                visible: card.flowState === "complete"
                font.family: card.colours.iconFont
                font.pixelSize: 16
                text: "\ue86c"
                color: card.colours.successText
                scale: 0
                NumberAnimation {
                    id: scaleIn
                    target: doneIcon
                    property: "scale"
                    from: 0
                    to: 1
                    duration: 400
                    easing.type: Easing.OutElastic
                    easing.period: 0.4
                }
            }
            Text {
                anchors.centerIn: parent
                visible: card.flowState === "error"
                font.family: card.colours.iconFont
                font.pixelSize: 16
                text: "\ue000"
                color: card.colours.error
            }
        }
        Text {
            objectName: "cardTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: card.width - 32 - 22
            elide: Text.ElideRight
            visible: text !== ""
            text: card.flowState === "error" ? "Failed to fill fields"
                : card.flowState === "pending" || card.flowState === "recording" ? card.title : ""
            textFormat: Text.PlainText
            font.family: card.colours.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            font.letterSpacing: 0.3
            color: card.flowState === "error" ? card.colours.error : card.colours.textOnPrimary
        }
    }

    Flickable {
        id: flick
        objectName: "cardText"
        x: 16
        y: header.y + header.height + 8
        width: card.width - 32
        height: card.textHeight
        clip: true
        interactive: card.compact
        contentWidth: width
        contentHeight: body.height
        Behavior on contentY {
            NumberAnimation { id: scroll; duration: 120 }
        }
        Text {
            id: body
            objectName: "cardBody"
            width: flick.width
            text: card.richText(card.runs)
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            lineHeight: 1.4
            font.family: card.colours.fontFamily
            font.pixelSize: 14
            color: card.colours.textOnPrimary
        }
    }
}

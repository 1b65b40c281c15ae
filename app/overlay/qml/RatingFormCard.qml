import QtQuick
import QtQuick.Controls

// The rating form on the overlay: the shared form with the prompt of the
// chosen sentiment, in a card at most 560 px wide and the given height,
// its content scrolling. It sends nothing itself: the comment field's
// focus goes to `keyboardFocus` (the overlay window takes no keyboard
// unless it asks for it).
Rectangle {
    id: card

    property string sentiment: "positive"
    property bool submitting: false
    property bool submitFailed: false
    property real maximumHeight: 400
    property var submit: null
    property var close: null
    property var keyboardFocus: null
    // A press anywhere on the form, before the screen sees it.
    property var pointerDown: null
    property OverlayPalette colours
    readonly property alias form: form

    objectName: "ratingFormCard"
    width: 560
    height: Math.min(maximumHeight, form.implicitHeight + 32)
    radius: 12
    color: colours.cardBackground
    border.width: 1
    border.color: colours.cardBorder

    PointHandler {
        objectName: "ratingFormPress"
        target: null
        onActiveChanged: {
            if (active && card.pointerDown !== null)
                card.pointerDown()
        }
    }

    Connections {
        target: form.commentField
        function onActiveFocusChanged() {
            if (card.keyboardFocus !== null)
                card.keyboardFocus(form.commentField.activeFocus)
        }
    }

    ScrollView {
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        contentWidth: availableWidth
        RatingFeedbackForm {
            id: form
            width: card.width - 32
            sentiment: card.sentiment
            submitting: card.submitting
            title: card.sentiment === "positive" ? "Great, what worked well?"
                                                 : "Sorry, this wasn't right. What could improve?"
            submitLabel: "Send feedback"
            commentMinLines: 3
            commentMaxLines: 3
            errorText: card.submitFailed ? "Could not send feedback. Please try again." : ""
            submitHandler: draft => {
                if (card.submit !== null)
                    card.submit(draft)
            }
            closeHandler: () => {
                if (card.close !== null)
                    card.close()
            }
        }
    }
}

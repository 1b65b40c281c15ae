import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// One row of the history list: the start time (76 px), the preview of the
// transcript (at most 6 lines) with its duration and word count, the
// rating thumb and a chevron. A recent session's card is tinted. The thumb
// shows while the card is hovered, recent or rated; while hidden it takes
// no clicks. A card of a session that arrived while the list was shown
// grows into place (320 ms, ease-out cubic). The card is in the Tab order
// (Enter or Space opens it, Down and Up go to the next and the previous
// card); while it or its thumb has the keyboard the thumb shows, and Tab
// goes on to it.
Item {
    id: reveal

    // {id, time, recent, duration, words, preview, rating, isNew}.
    property var row: ({})
    // The sentiment given during this run, else "" (the row's own counts).
    property string runRating: ""
    property var tapHandler: null
    property var thumbHandler: null
    // Down and Up on the card: function(step), the list's move to the
    // next or the previous card.
    property var moveHandler: null
    readonly property alias keyTarget: tapArea
    readonly property bool isNew: row.isNew === true
    readonly property string shownRating: runRating !== "" ? runRating : (row.rating || "")
    readonly property bool recent: row.recent === true
    readonly property bool hovered: hover.hovered
    readonly property bool keyboardInside: tapArea.activeFocus || thumb.activeFocus
    readonly property bool thumbShown: hovered || recent || shownRating !== "" || keyboardInside
    readonly property alias thumb: thumb
    property real progress: isNew ? 0 : 1

    objectName: "sessionCard(" + (row.id || "") + ")"
    implicitHeight: card.implicitHeight * progress
    height: implicitHeight
    clip: progress < 1
    opacity: progress

    NumberAnimation on progress {
        running: reveal.isNew
        from: 0
        to: 1
        duration: 320
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1.0, 1.0]
    }

    Rectangle {
        id: card

        width: parent.width
        y: -0.15 * card.implicitHeight * (1 - reveal.progress)
        implicitHeight: Math.max(64, content.implicitHeight + 24)
        radius: 12
        objectName: "cardFrame"
        color: reveal.recent ? Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.06) : Styles.surface
        border.width: 1
        border.color: reveal.recent ? Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.4) : Styles.divider

        HoverHandler { id: hover }
        MouseArea {
            id: tapArea
            objectName: "cardTapArea"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            function open() { if (reveal.tapHandler !== null) reveal.tapHandler(reveal.row.id) }
            onClicked: open()
            activeFocusOnTab: true
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    open()
                    event.accepted = true
                }
            }
            Keys.onUpPressed: { if (reveal.moveHandler !== null) reveal.moveHandler(-1) }
            Keys.onDownPressed: { if (reveal.moveHandler !== null) reveal.moveHandler(1) }
            FocusRing { radius: card.radius + 2 }
            // The card as a screen reader offers it: what it says, opened
            // by its Press as by a click.
            Accessible.role: Accessible.Button
            Accessible.name: ((reveal.row.time || "") + " " + (reveal.row.preview || "")).trim()
            Accessible.onPressAction: open()
        }

        RowLayout {
            id: content

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            spacing: 8

            Text {
                objectName: "cardTime"
                Layout.preferredWidth: 76
                Layout.minimumWidth: 76
                Layout.alignment: Qt.AlignTop
                text: reveal.row.time || ""
                font.pixelSize: 13
                font.weight: reveal.recent ? Font.Bold : Font.DemiBold
                color: reveal.recent ? Styles.primary : Styles.secondaryText
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                // At most six lines, a longer preview cut with an
                // ellipsis (also where the sixth line ends a line).
                Text {
                    id: preview
                    objectName: "cardPreview"
                    Layout.fillWidth: true
                    text: previewFit.shownText
                    textFormat: Text.PlainText
                    maximumLineCount: 6
                    wrapMode: Text.WordWrap
                    color: Styles.onSurface
                    LineFit {
                        id: previewFit
                        text: reveal.row.preview || ""
                        font: preview.font
                        lineWidth: preview.width
                        maximumLineCount: 6
                    }
                }
                Text {
                    objectName: "cardMeta"
                    text: (reveal.row.duration || "") + " \u00b7 " + (reveal.row.words || "")
                    font.pixelSize: 12
                    color: Styles.secondaryText
                }
            }
            AppIconButton {
                id: thumb

                objectName: "ratingThumb"
                Layout.alignment: Qt.AlignVCenter
                size: "small"
                glyphSize: 18
                icon: reveal.shownRating === "positive" ? "\ue8dc" : reveal.shownRating === "negative" ? "\ue8db" : "\ue8dd"
                color: reveal.shownRating !== "" ? Styles.primary : Styles.secondaryText
                tooltip: reveal.shownRating === "positive" ? "Rated thumbs up. Click to update"
                       : reveal.shownRating === "negative" ? "Rated thumbs down. Click to update"
                       : "Rate this dictation"
                // Which dictation, for a screen reader.
                semanticLabel: ((reveal.row.time || "") + ": " + tooltip).replace(/^: /, "")
                opacity: reveal.thumbShown ? 1 : 0
                enabled: reveal.thumbShown
                Behavior on opacity { NumberAnimation { duration: 120 } }
                action: () => { if (reveal.thumbHandler !== null) reveal.thumbHandler(reveal.row.id) }
            }
            Text {
                Layout.alignment: Qt.AlignVCenter
                text: "\ue5cc"
                font.family: Styles.iconFont
                font.pixelSize: 20
                color: Styles.secondaryText
            }
        }
        // The thumb for a screen reader while it is not drawn: the card's
        // rating is reachable without the mouse over it. It draws nothing
        // and takes no clicks (a click there opens the card).
        Item {
            objectName: "ratingThumbForReader"
            visible: !reveal.thumbShown
            x: content.x + thumb.x
            y: content.y + thumb.y
            width: thumb.width
            height: thumb.height
            Accessible.role: Accessible.Button
            Accessible.name: ((reveal.row.time || "") + ": Rate this dictation").replace(/^: /, "")
            Accessible.onPressAction: { if (reveal.thumbHandler !== null) reveal.thumbHandler(reveal.row.id) }
        }
    }
}

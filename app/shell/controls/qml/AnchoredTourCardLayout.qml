import QtQuick
import Ovelin.Shell

// Fills the tour overlay and places its one card against the anchor: above
// or below it with a caret pointing at it, flipped, squeezed (the card's
// body then scrolls within `maxCardHeight`), beside it or over its corner.
// The placement is TourCardLayoutModel's.
Item {
    id: layout

    property rect anchorRect: Qt.rect(0, 0, 0, 0)
    property string caret: "topLeft"
    property bool placeBeside: false
    property bool alignBesideBottom: false
    property var cardMetrics: ({ bodyViewportHeight: 0, bodyContentHeight: 0, mediaHeight: 0 })
    property real textScale: 1
    property color caretColor: "#FFFFFF"
    // The card, sized by its content within maxCardWidth x maxCardHeight.
    property Item card: null
    readonly property real maxCardWidth: model.maxCardWidth(width)
    readonly property real maxCardHeight: placement.maxHeight >= 0 ? placement.maxHeight : model.maxCardHeight(height)
    readonly property var placement: card === null ? ({ x: 0, y: 0, maxHeight: -1, hasCaret: false })
        : model.place(width, height, anchorRect, caret, placeBeside, alignBesideBottom, cardMetrics, textScale,
                      card.implicitWidth, card.implicitHeight)

    anchors.fill: parent

    TourCardLayoutModel { id: model }

    Binding { target: layout.card; property: "parent"; value: layout; when: layout.card !== null }
    Binding { target: layout.card; property: "x"; value: layout.placement.x; when: layout.card !== null }
    Binding { target: layout.card; property: "y"; value: layout.placement.y; when: layout.card !== null }

    UpCaret {
        objectName: "tourCaret"
        visible: layout.placement.hasCaret === true
        color: layout.caretColor
        width: 12
        height: 6
        x: visible ? layout.placement.caretX - 6 : 0
        y: visible ? (layout.placement.caretPointsDown ? layout.placement.caretY : layout.placement.caretY - 6) : 0
        rotation: visible && layout.placement.caretPointsDown ? 180 : 0
        z: 1
    }
}

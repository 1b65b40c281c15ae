import QtQuick
import Ovelin.Shell

// A tour step's card in the tour's layer (this item fills it): centred
// (or at a given origin) when the step has no anchor; with an anchor, nothing until the anchor's
// rectangle is measured, then placed against it by AnchoredTourCardLayout
// (above or below with the caret, flipped, squeezed, beside the anchor or
// over its corner). Each new step (by its id) fades its card in over
// 180 ms.
Item {
    id: placement

    // {id, anchorId, caret, placeBeside, alignBesideBottom}
    property var step: ({})
    // The anchor's rectangle in this item's coordinates; undefined until
    // measured.
    property var anchorRect
    property real textScale: 1
    property color caretColor: "#FFFFFF"
    // The card: any item, re-parented here. It lays itself out within
    // `maxCardHeight` when it has a `maxHeight` of its own, and may report
    // its `cardMetrics` ({bodyViewportHeight, bodyContentHeight,
    // mediaHeight}) for the squeeze.
    property Item card: null
    // Where the card of a step without an anchor goes (its top-left corner,
    // a point); undefined: centred.
    property var origin

    readonly property bool anchored: !!step && !!step.anchorId
    readonly property bool measured: anchorRect !== undefined && anchorRect !== null
    readonly property bool shown: card !== null && (!anchored || measured)
    readonly property real maxCardWidth: layout.maxCardWidth
    readonly property real maxCardHeight: layout.maxCardHeight
    readonly property alias layout: layout

    objectName: "tourCardPlacement"

    AnchoredTourCardLayout {
        id: layout

        card: placement.anchored && placement.measured ? placement.card : null
        anchorRect: placement.measured ? placement.anchorRect : Qt.rect(0, 0, 0, 0)
        caret: placement.step && placement.step.caret ? placement.step.caret : "topLeft"
        placeBeside: !!placement.step && !!placement.step.placeBeside
        alignBesideBottom: !!placement.step && !!placement.step.alignBesideBottom
        cardMetrics: placement.card !== null && placement.card.cardMetrics !== undefined
                     ? placement.card.cardMetrics : ({ bodyViewportHeight: 0, bodyContentHeight: 0, mediaHeight: 0 })
        textScale: placement.textScale
        caretColor: placement.caretColor
    }

    // The step the card last faded in for: the same step again (a new
    // object with its id) does not fade again.
    property string fadedFor: ""

    onCardChanged: {
        askCardTakesMaxHeight()
        if (card) card.parent = placement
    }
    onStepChanged: {
        const id = step && step.id !== undefined ? String(step.id) : ""
        if (id === fadedFor) return
        fadedFor = id
        fade.restart()
    }

    Binding {
        target: placement.card
        when: placement.card !== null
        property: "visible"
        value: placement.shown
    }
    // Whether the card has a `maxHeight` to lay itself out in: asked once
    // when the card comes, never bound to the limit's value, so that writing
    // the limit does not run the question again (a binding loop), and a card
    // without one is never written to.
    property bool cardTakesMaxHeight: false
    function askCardTakesMaxHeight() {
        cardTakesMaxHeight = card !== null && card.maxHeight !== undefined
    }
    Binding {
        target: placement.cardTakesMaxHeight ? placement.card : null
        when: placement.cardTakesMaxHeight
        property: "maxHeight"
        value: placement.maxCardHeight
    }
    // The card of a step without an anchor: at its origin, else centred.
    readonly property bool placedAtOrigin: origin !== undefined && origin !== null
    Binding {
        target: placement.card
        when: placement.card !== null && !placement.anchored
        property: "x"
        value: placement.placedAtOrigin ? placement.origin.x
                                        : (placement.width - (placement.card ? placement.card.width : 0)) / 2
    }
    Binding {
        target: placement.card
        when: placement.card !== null && !placement.anchored
        property: "y"
        value: placement.placedAtOrigin ? placement.origin.y
                                        : (placement.height - (placement.card ? placement.card.height : 0)) / 2
    }

    NumberAnimation {
        id: fade
        target: placement.card
        property: "opacity"
        from: 0
        to: 1
        duration: 180
        easing.type: Easing.OutCubic
    }
    Component.onCompleted: {
        askCardTakesMaxHeight()
        fadedFor = step && step.id !== undefined ? String(step.id) : ""
        fade.restart()
    }
}

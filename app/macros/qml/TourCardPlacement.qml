import QtQuick
import Ovelin.Shell

// A tour step's card in the tour's layer (this item fills it): centred
// when the step has no anchor; with an anchor, nothing until the anchor's
// rectangle is measured, then beside it by the tour's placement rules.
// Each new step (by its id) fades its card in over 180 ms.
Item {
    id: placement

    // {id, anchorId, caret, placeBeside, alignBesideBottom}
    property var step: ({})
    // The anchor's rectangle in this item's coordinates; undefined until
    // measured.
    property var anchorRect
    property real textScale: 1
    // The card: any item, re-parented here.
    property Item card: null

    readonly property bool anchored: !!step && !!step.anchorId
    readonly property bool measured: anchorRect !== undefined && anchorRect !== null
    readonly property bool shown: card !== null && (!anchored || measured)
    readonly property var placed: shown && anchored
        ? layout.place(width, height, anchorRect, step.caret || "topLeft", !!step.placeBeside,
                       !!step.alignBesideBottom, ({}), textScale, card.implicitWidth,
                       card.implicitHeight)
        : null

    objectName: "tourCardPlacement"

    TourCardLayoutModel { id: layout }

    // The step the card last faded in for: the same step again (a new
    // object with its id) does not fade again.
    property string fadedFor: ""

    onCardChanged: if (card) card.parent = placement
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
    Binding {
        target: placement.card
        when: placement.card !== null
        property: "x"
        value: placement.placed ? placement.placed.x : (placement.width - (placement.card ? placement.card.width : 0)) / 2
    }
    Binding {
        target: placement.card
        when: placement.card !== null
        property: "y"
        value: placement.placed ? placement.placed.y : (placement.height - (placement.card ? placement.card.height : 0)) / 2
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
        fadedFor = step && step.id !== undefined ? String(step.id) : ""
        fade.restart()
    }
}

import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Ovelin.Shell

// The tour layer over the main window's routes: the dimming with its hole
// around the step's element, the spotlight outline 6 outside the hole, the
// barrier that swallows taps (passing them into the hole where the user
// operates the element), the step's tap target, the practice area and the
// step's card. Empty, and passing every tap, while no step or a tour card
// step shows. Each step's card takes the keyboard as it comes (its primary
// button, else its first control), and while a step shows the keyboard
// stays on the layer: Tab goes round the card's and the practice's
// controls, unless the step lets the user operate the spotlit element
// itself.
Item {
    id: tourLayer

    property TourLayerView view: null
    // What the layer lies over, filling the same area: behind the EHR start
    // dialog it is drawn blurred. None: nothing is blurred.
    property Item behind: null
    // What the practice panels show.
    property string practiceText: ""
    property string earlierText: ""
    property var formSegments: []
    property bool formEditable: true
    property string editorText: ""
    property string flowPhase: "waiting"
    property string flowTranscript: ""
    property bool dictating: false
    property real pulse: 0

    signal primaryClicked()
    signal secondaryClicked()
    signal closeClicked()
    signal previousClicked()
    signal targetTapped()
    signal practiceEdited(string text)
    signal practiceFocused()
    signal fieldTapped(int index)
    signal fieldEdited(string text)
    signal flowCleared()
    signal extensionLinkClicked()

    readonly property bool shown: view !== null && !view.empty
    readonly property var holeBox: view && view.hasHole
        ? {left: view.hole.x, top: view.hole.y, right: view.hole.x + view.hole.width, bottom: view.hole.y + view.hole.height}
        : null
    readonly property Item practiceFrame: practiceLoader.item
    readonly property Item cardItem: cardLoader.item

    // The card's primary button, else its first control, takes the
    // keyboard once the step's card is laid out.
    function placeKeyboard() {
        const card = cardLoader.item
        if (card === null || !card.visible)
            return
        for (const name of ["tourPrimaryButton", "tourModalPrimary", "ehrStartPrimary"]) {
            const primary = findNamed(card, name)
            if (primary !== null && primary.visible && primary.interactive) {
                primary.forceActiveFocus(Qt.OtherFocusReason)
                return
            }
        }
        const first = card.nextItemInFocusChain(true)
        if (first !== null && within(first, card))
            first.forceActiveFocus(Qt.OtherFocusReason)
    }
    function findNamed(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found !== null)
                return found
        }
        return null
    }
    function within(item, outer) {
        for (let node = item; node !== null; node = node.parent) {
            if (node === outer)
                return true
        }
        return false
    }
    // While a step keeps the keyboard (every step but those that let the
    // user operate the spotlit element), Tab and Shift+Tab go round the
    // layer's controls: the keyboard that leaves the layer from one of
    // them comes back at the layer's other end (a dialog over the layer
    // keeps it).
    readonly property bool keepsKeyboard: shown && !(view.barrierPassesHole && holeBox !== null)
    property Item lastKeyed: null
    readonly property Item keyboardItem: Window.activeFocusItem
    function cycle(from, forward) {
        let next = from.nextItemInFocusChain(forward)
        for (let guard = 0; next !== null && next !== from && !within(next, tourLayer) && guard < 1000; ++guard)
            next = next.nextItemInFocusChain(forward)
        if (next !== null && within(next, tourLayer))
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }
    onKeyboardItemChanged: {
        const now = keyboardItem
        if (now === null)
            return
        if (within(now, tourLayer)) {
            lastKeyed = now
            return
        }
        const from = lastKeyed
        if (!keepsKeyboard || from === null || !from.visible || within(now, tourLayer.Overlay.overlay))
            return
        if (from.nextItemInFocusChain(true) === now)
            cycle(from, true)
        else if (from.nextItemInFocusChain(false) === now)
            cycle(from, false)
    }

    objectName: "onboardingTourLayer"
    clip: true

    // The step's element, measured through its tour anchor: when the step
    // or the anchors change, and after each frame while a step tracks one.
    readonly property string trackedAnchor: view !== null ? view.anchorId : ""
    readonly property string trackedStep: view !== null ? view.stepId : ""
    property string scrollRequestedStepId: ""

    function measure() {
        if (view === null || trackedAnchor === "")
            return
        const r = TourAnchors.rectOf(trackedAnchor)
        view.anchorRect = r.width > 0 && r.height > 0 ? mapFromItem(null, r.x, r.y, r.width, r.height)
                                                      : Qt.rect(0, 0, 0, 0)
        scrollIntoView()
    }

    // A step that scrolls its element into view shows its hole once the
    // scroll ended: to the element's top when it is longer than the area,
    // else to its middle. Asked once per step, when its anchor is there.
    function scrollIntoView() {
        if (view === null || !view.scrollsIntoView || scrollRequestedStepId === trackedStep)
            return
        const flick = TourAnchors.flickableOf(trackedAnchor)
        const r = flick !== null ? TourAnchors.rectIn(trackedAnchor, flick.contentItem) : TourAnchors.rectOf(trackedAnchor)
        if (r.width <= 0 || r.height <= 0)
            return
        scrollRequestedStepId = trackedStep
        if (flick === null) {
            view.scrolledStepId = trackedStep
            return
        }
        const span = flick.height
        const wanted = r.height > span ? r.y : r.y + r.height / 2 - span / 2
        const last = Math.max(flick.originY, flick.originY + flick.contentHeight - span)
        scrollAnimation.stop()
        scrollAnimation.target = flick
        scrollAnimation.stepId = trackedStep
        scrollAnimation.to = Math.max(flick.originY, Math.min(wanted, last))
        scrollAnimation.start()
    }

    onTrackedStepChanged: {
        Qt.callLater(placeKeyboard)
        if (trackedStep === "") {
            scrollAnimation.stop()
            scrollRequestedStepId = ""
            if (view !== null && view.scrolledStepId !== "")
                view.scrolledStepId = ""
        }
        Qt.callLater(measure)
    }
    Binding {
        target: TourAnchors
        property: "tourActive"
        value: tourLayer.view !== null && tourLayer.view.tourId !== ""
    }
    Binding {
        target: tourLayer.view
        when: tourLayer.view !== null
        property: "anchorRegistry"
        value: TourAnchors
    }
    Connections {
        target: TourAnchors
        function onRevisionChanged() { Qt.callLater(tourLayer.measure) }
    }
    Connections {
        target: tourLayer.Window.window
        enabled: tourLayer.trackedAnchor !== ""
        function onFrameSwapped() { tourLayer.measure() }
    }
    NumberAnimation {
        id: scrollAnimation

        property string stepId: ""

        property: "contentY"
        duration: 350
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        onFinished: {
            if (tourLayer.view === null || tourLayer.trackedStep !== stepId)
                return
            tourLayer.view.scrolledStepId = stepId
            Qt.callLater(tourLayer.measure)
        }
    }

    // Only while a step shows on a window that is on screen: a running
    // animation keeps the scene graph's timer waking the program every
    // frame, hidden or not.
    readonly property bool pulsing: pulseAnimation.running
    SequentialAnimation on pulse {
        id: pulseAnimation
        running: tourLayer.shown && tourLayer.visible && tourLayer.Window.visibility !== Window.Hidden
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 1100 }
        NumberAnimation { from: 1; to: 0; duration: 1100 }
    }

    // Behind the EHR start dialog the content is drawn blurred (Gaussian,
    // sigma 4) in its own place. The software renderer draws no shader
    // effects: there the content stays sharp under a deeper dimming.
    readonly property bool blurWanted: shown && view.blurBehind
    readonly property bool blurring: blurWanted && behind !== null && GraphicsInfo.api !== GraphicsInfo.Software
    GaussianBlur {
        objectName: "tourBlur"
        anchors.fill: parent
        visible: tourLayer.blurring
        source: ShaderEffectSource {
            sourceItem: tourLayer.blurring ? tourLayer.behind : null
            hideSource: tourLayer.blurring
        }
        deviation: 4
        radius: 8
        samples: 17
    }

    Spotlight {
        objectName: "tourDimLayer"
        anchors.fill: parent
        visible: tourLayer.shown && tourLayer.view.dim
        hasHole: tourLayer.view !== null && tourLayer.view.hasHole
        hole: tourLayer.view ? tourLayer.view.hole : Qt.rect(0, 0, 0, 0)
        color: Qt.rgba(0, 0, 0, tourLayer.blurWanted && !tourLayer.blurring ? 0.75 : 0.55)
    }

    SpotlightHighlightFrame {
        visible: tourLayer.holeBox !== null
        x: tourLayer.holeBox ? tourLayer.holeBox.left - 6 : 0
        y: tourLayer.holeBox ? tourLayer.holeBox.top - 6 : 0
        width: tourLayer.holeBox ? tourLayer.holeBox.right - tourLayer.holeBox.left + 12 : 0
        height: tourLayer.holeBox ? tourLayer.holeBox.bottom - tourLayer.holeBox.top + 12 : 0
        highlight: tourLayer.view ? tourLayer.view.highlight : "breathe"
    }

    // Swallows every tap, or every tap outside the hole, and the hover:
    // what lies under the dimming shows no hint of its own over the tour.
    MouseArea {
        objectName: "tourTapBarrier"
        anchors.fill: parent
        visible: tourLayer.shown && !(tourLayer.view.barrierPassesHole && tourLayer.holeBox !== null)
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
    }
    SpotlightBarrier {
        anchors.fill: parent
        spotlight: tourLayer.shown && tourLayer.view.barrierPassesHole ? tourLayer.holeBox : null
    }
    SpotlightTapTarget {
        spotlight: tourLayer.shown && tourLayer.view.tapTarget ? tourLayer.holeBox : null
        action: function() { tourLayer.targetTapped() }
    }

    Loader {
        id: practiceLoader
        anchors.fill: parent
        active: tourLayer.shown && tourLayer.view.practice !== "" && tourLayer.view.practiceVisible
        sourceComponent: PracticeAreaFrameHolder {}
    }

    component PracticeAreaFrameHolder: Item {
        readonly property Item frame: areaFrame
        PracticeAreaFrame {
            id: areaFrame
            dictating: tourLayer.dictating
            content: tourLayer.view.practice === "scratchpad" ? scratchpadContent
                : tourLayer.view.practice === "macro" ? macroContent : flowContent
            sideBox: tourLayer.view.practice === "flow" && tourLayer.flowPhase !== "waiting" ? flowBox : null
        }
    }

    Component {
        id: scratchpadContent
        ExampleTextArea {
            text: tourLayer.practiceText
            dictating: tourLayer.dictating
            onEdited: function(text) { tourLayer.practiceEdited(text) }
            onFocused: tourLayer.practiceFocused()
        }
    }
    Component {
        id: macroContent
        Column {
            topPadding: 16
            // Where the macro goes, right after the text dictated before
            // it: the macro step's card points at it, also once the macro
            // is in (a step back to it from the fields' step).
            MacroPracticeCaretPreview {
                x: 16
                width: 428
                text: tourLayer.earlierText
                pulse: tourLayer.pulse
            }
            MacroPreviewText {
                objectName: "macroPracticeForm"
                width: 460
                visible: tourLayer.formSegments.length > 0
                segments: tourLayer.formSegments
                editable: tourLayer.formEditable
                editorText: tourLayer.editorText
                pulse: tourLayer.pulse
                onFieldTapped: function(index) { tourLayer.fieldTapped(index) }
                onFieldEdited: function(text) { tourLayer.fieldEdited(text) }
            }
        }
    }
    Component {
        id: flowContent
        Column {
            padding: 16
            spacing: 12
            Text {
                width: 428
                text: "Patient is recovering well after acute decompensated heart failure, showing a positive response to diuretics with stable renal function."
                wrapMode: Text.Wrap
                font.pixelSize: Styles.typography.body.pixelSize
                color: Styles.onSurface
            }
            PracticeFormLine {
                objectName: "flowPracticeForm"
                width: 428
                segments: tourLayer.formSegments
                editable: false
            }
        }
    }
    Component {
        id: flowBox
        AutofillBox {
            id: autofillBox
            TourAnchor { anchorId: "flow_box"; target: autofillBox }
            phase: tourLayer.flowPhase
            transcript: tourLayer.flowTranscript
            onClearClicked: tourLayer.flowCleared()
        }
    }

    // The step's card, placed by the tour's placement rules: a card of a
    // step without an anchor centred, one with an anchor against it once
    // it is measured, with its caret.
    TourCardPlacement {
        id: cardPlacement

        anchors.fill: parent
        step: tourLayer.shown ? {
            id: tourLayer.view.stepId,
            anchorId: tourLayer.view.card === "coachmark" ? tourLayer.view.anchorId : "",
            caret: tourLayer.view.caret,
            placeBeside: tourLayer.view.placeBeside,
            alignBesideBottom: tourLayer.view.alignBesideBottom
        } : ({})
        anchorRect: tourLayer.shown && tourLayer.view.anchorMeasured ? tourLayer.view.anchorRect : undefined
        // A modal or EHR start card where the layer puts it: an offer card
        // beside the macro list, the others centred.
        origin: tourLayer.shown && tourLayer.view.card !== "coachmark" && cardLoader.item
                ? tourLayer.view.modalCardPosition(tourLayer.width, tourLayer.height, cardLoader.item.width,
                                                   cardLoader.item.height)
                : undefined
        card: cardLoader.item
    }
    Loader {
        id: cardLoader
        active: tourLayer.shown && tourLayer.view.card !== ""
        onLoaded: Qt.callLater(tourLayer.placeKeyboard)
        // A card shows once its anchor is measured: the keyboard goes to it
        // then.
        Connections {
            target: cardLoader.item
            function onVisibleChanged() {
                if (cardLoader.item.visible)
                    Qt.callLater(tourLayer.placeKeyboard)
            }
        }
        sourceComponent: !tourLayer.shown ? null
            : tourLayer.view.card === "coachmark" ? coachmark
            : tourLayer.view.card === "ehrStart" ? ehrStart : modal
    }
    Component {
        id: coachmark
        TourCoachmarkCard {
            view: tourLayer.view
            screenWidth: tourLayer.width
            screenHeight: tourLayer.height
            onPrimaryClicked: tourLayer.primaryClicked()
            onSecondaryClicked: tourLayer.secondaryClicked()
            onCloseClicked: tourLayer.closeClicked()
            onPreviousClicked: tourLayer.previousClicked()
        }
    }
    Component {
        id: ehrStart
        EhrStartCard {
            view: tourLayer.view
            screenWidth: tourLayer.width
            screenHeight: tourLayer.height
            onPrimaryClicked: tourLayer.primaryClicked()
            onSecondaryClicked: tourLayer.secondaryClicked()
            onCloseClicked: tourLayer.closeClicked()
            onExtensionLinkClicked: tourLayer.extensionLinkClicked()
        }
    }
    Component {
        id: modal
        TourModalCard {
            view: tourLayer.view
            onPrimaryClicked: tourLayer.primaryClicked()
            onSecondaryClicked: tourLayer.secondaryClicked()
            onCloseClicked: tourLayer.closeClicked()
        }
    }
}

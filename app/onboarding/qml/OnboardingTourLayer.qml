import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Ovelin.Shell

// The tour layer over the main window's routes: the dimming with its hole
// around the step's element, the spotlight outline 6 outside the hole, the
// barrier that swallows taps (passing them into the hole where the user
// operates the element), the step's tap target, the practice area and the
// step's card. Empty, and passing every tap, while no step or a tour card
// step shows. Each step takes the keyboard as it comes (placeKeyboard),
// keeps it while it shows (Tab goes round the step's controls) and gives
// it back to the page when the tour ends.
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

    // Where the keyboard goes as a step shows: the practice field, which
    // takes dictation while it has the keyboard; the spotlit element's tap
    // target, the step's own action; the card's primary button; the
    // practice form's current field, while the last step's Finish waits
    // for a value; else the card's first control. Never `avoid`.
    function placeKeyboard(avoid) {
        if (!shown)
            return
        const frame = practiceLoader.item
        const field = frame !== null ? findNamed(frame, "exampleField") : null
        if (usable(field) && field !== avoid) {
            field.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        const card = cardLoader.item
        if (card === null || !card.visible)
            return
        if (usable(tapTarget) && tapTarget !== avoid) {
            tapTarget.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        for (const name of ["tourPrimaryButton", "tourModalPrimary", "ehrStartPrimary"]) {
            const primary = findNamed(card, name)
            if (usable(primary) && primary.interactive && primary !== avoid) {
                primary.forceActiveFocus(Qt.OtherFocusReason)
                return
            }
        }
        const editor = frame !== null ? findNamed(frame, "practiceFieldEditor") : null
        if (usable(editor) && editor !== avoid) {
            editor.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        let first = card.nextItemInFocusChain(true)
        for (let guard = 0; first !== null && first === avoid && guard < 100; ++guard)
            first = first.nextItemInFocusChain(true)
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
    function usable(item) {
        return item !== null && item !== undefined && item.visible && item.enabled && item.width > 0 && item.height > 0
    }

    // While a step shows, the keyboard stays on it: Tab and Shift+Tab go
    // round the layer's controls (and the spotlit element, where the step
    // lets the user operate it), never onto the dimmed page; a dialog or a
    // menu over the step (the voice command list, the spotlit chip's menu)
    // keeps its own Tab. Where the keyboard lands on the dimmed page all
    // the same (an element's own Tab handling, an assistive tool), it
    // comes back to the step.
    readonly property Item operatedElement: shown && view.barrierPassesHole && holeBox !== null
        ? TourAnchors.elementOf(view.anchorId) : null
    function onStep(item) {
        return item !== null && (within(item, tourLayer) || (operatedElement !== null && within(item, operatedElement)))
    }
    function inOverlay(item) {
        return item !== null && within(item, tourLayer.Overlay.overlay)
    }
    // On what the layer dims: `behind` when it is given, else anything but
    // the step and a dialog.
    function onPage(item) {
        if (item === null || item === Window.contentItem || onStep(item))
            return false
        return behind !== null ? within(item, behind) : !inOverlay(item)
    }
    function cycle(forward) {
        const from = Window.activeFocusItem
        let next = from !== null && onStep(from) ? from.nextItemInFocusChain(forward)
            : tourLayer.nextItemInFocusChain(true)
        for (let guard = 0; next !== null && !onStep(next) && guard < 2000; ++guard)
            next = next.nextItemInFocusChain(forward)
        if (next !== null && onStep(next))
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }
    property bool keyboardOverStep: false
    Connections {
        target: tourLayer.Window.window
        function onActiveFocusItemChanged() {
            const now = tourLayer.Window.activeFocusItem
            tourLayer.keyboardOverStep = now !== null && now !== tourLayer.Window.contentItem && !tourLayer.onStep(now)
                && !tourLayer.onPage(now)
            if (tourLayer.shown)
                Qt.callLater(tourLayer.keepKeyboard)
        }
    }
    function keepKeyboard() {
        if (shown && onPage(Window.activeFocusItem))
            placeKeyboard(null)
    }
    Shortcut {
        sequences: ["Tab"]
        enabled: tourLayer.shown && !tourLayer.keyboardOverStep
        onActivated: tourLayer.cycle(true)
    }
    // A desktop's Shift+Tab may match more than one of its forms: each of
    // them is the one key.
    Shortcut {
        sequences: ["Backtab", "Shift+Tab", "Shift+Backtab"]
        enabled: tourLayer.shown && !tourLayer.keyboardOverStep
        onActivated: tourLayer.cycle(false)
        onActivatedAmbiguously: tourLayer.cycle(false)
    }

    // The page's control that had the keyboard when the tour took it gets
    // it back once the tour ends (or the page's first control, when that
    // one is gone or the keyboard was on no control but on a scope, a
    // route's loader as the page comes up, say), so that the keyboard is
    // never left on nothing a user can see or a screen reader name.
    property Item keyboardBefore: null
    onShownChanged: {
        if (shown)
            noteKeyboardBefore()
        else
            Qt.callLater(giveKeyboardBack)
    }
    Component.onCompleted: if (shown) noteKeyboardBefore()
    function noteKeyboardBefore() {
        const now = Window.activeFocusItem
        keyboardBefore = now !== null && now !== Window.contentItem && now.activeFocusOnTab && !within(now, tourLayer)
            && !inOverlay(now) ? now : null
    }
    function giveKeyboardBack() {
        const now = Window.activeFocusItem
        if (shown || (now !== null && now !== Window.contentItem && now.activeFocusOnTab && !within(now, tourLayer)
                      && usable(now)))
            return
        if (usable(keyboardBefore) && keyboardBefore.activeFocusOnTab) {
            keyboardBefore.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        const content = Window.contentItem
        let first = content !== null ? content.nextItemInFocusChain(true) : null
        for (let guard = 0; first !== null && within(first, tourLayer) && guard < 2000; ++guard)
            first = first.nextItemInFocusChain(true)
        if (first !== null && !within(first, tourLayer))
            first.forceActiveFocus(Qt.TabFocusReason)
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
        Qt.callLater(placeKeyboard, null)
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
        id: tapTarget

        spotlight: tourLayer.shown && tourLayer.view.tapTarget ? tourLayer.holeBox : null
        // The only tap action a step has starts the dictation.
        name: "Start dictation"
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
            onTabbed: forward => tourLayer.cycle(forward)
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
                caretShown: tourLayer.formSegments.length === 0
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
        onLoaded: Qt.callLater(tourLayer.placeKeyboard, null)
        // A card shows once its anchor is measured: the keyboard goes to it
        // then.
        Connections {
            target: cardLoader.item
            function onVisibleChanged() {
                if (cardLoader.item.visible)
                    Qt.callLater(tourLayer.placeKeyboard, null)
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
            onKeyboardLeaving: tourLayer.placeKeyboard(tourLayer.Window.activeFocusItem)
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

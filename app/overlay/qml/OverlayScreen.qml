import QtQuick
import QtQuick.Controls
import QtQuick.Window

// The overlay's one screen: the cards above the pill, inset 12 px left and
// right and 16 px from the bottom. Every change of the model schedules one
// opacity sync and one extent report for after the next frame. The pill,
// each card, the pad and the notices are marked as the window's
// interactive areas.
Item {
    id: screen

    property QtObject model
    // The view's device pixel ratio, read anew at every change.
    property real dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    property bool syncPending: false
    readonly property real cardWidth: model ? model.cardWidth(content.width, dpr, model.defaultWindowWidth) : content.width
    readonly property alias pill: pill
    readonly property alias transcriptCard: transcriptCard
    readonly property Item padPanel: padLoader.item
    readonly property alias secondFlowCard: secondFlowCard
    readonly property alias errorCard: errorCard
    readonly property alias warningCard: warningCard
    readonly property alias tipCard: tipCard
    readonly property alias outageNotice: outageNotice
    readonly property Item learnNotice: learnArea.currentItem
    readonly property Item rateNudge: rateArea.currentItem ? rateArea.currentItem.nudge : null
    readonly property Item ratingForm: rateArea.currentItem ? rateArea.currentItem.form : null
    readonly property alias rateArea: rateArea
    readonly property alias learnArea: learnArea
    // No animation of the screen is running.
    readonly property bool settled: rateArea.settled && learnArea.settled && errorCard.settled
                                    && warningCard.settled && tipCard.settled && pill.settled
    readonly property bool outageNoticeShown: model !== null && model.hasOutage && pillArea.hovered

    objectName: "overlayScreen"

    OverlayPalette {
        id: colours
    }
    // The colours by a name of the screen's own, for the pieces made inside
    // the switchers (whose own `colours` would hide the id).
    readonly property OverlayPalette overlayColours: colours

    function scheduleSync() {
        if (syncPending)
            return
        syncPending = true
        if (screen.Window.window)
            screen.Window.window.update()
        else
            Qt.callLater(runSync)
    }
    // The boxes the extent is made of, in the screen's coordinates.
    function box(item) {
        const laidOut = item.visible && item.width > 0 && item.height > 0
        const at = item.mapToItem(screen, 0, 0)
        return { "x": at.x, "y": at.y, "width": item.width, "height": item.height, "laidOut": laidOut }
    }
    function measuredBoxes() {
        return [box(padLoader), box(transcriptCard), box(secondFlowCard), box(errorCard), box(warningCard), box(tipCard), box(pill)]
    }
    // A box with the corner radius its item is drawn with.
    function roundedBox(item, radius) {
        const drawn = box(item)
        drawn.radius = radius
        return drawn
    }
    // Everything the screen draws, each piece as rounded as it is drawn:
    // the cards, the pad's hint and card (not the row the hint stands in,
    // nor the gap below it), the pill, and what lies between the pill and
    // the cards. The window is shaped to them, so nothing is painted beside
    // them (a desktop without a compositor shows that black) and a press
    // there reaches the window beneath.
    function drawnBoxes() {
        const drawn = []
        if (padPanel !== null && padLoader.visible) {
            drawn.push(roundedBox(padPanel.card, padPanel.card.radius))
            if (padPanel.resizeHint.visible)
                drawn.push(roundedBox(padPanel.resizeHint, padPanel.resizeHint.radius))
        }
        drawn.push(roundedBox(transcriptCard, transcriptCard.radius), roundedBox(secondFlowCard, secondFlowCard.radius))
        for (const card of [errorCard, warningCard, tipCard]) {
            if (card.visible && card.face !== null)
                drawn.push(roundedBox(card.face, card.face.radius))
        }
        drawn.push(roundedBox(pill, pill.radius))
        // The outage badge overlaps the pill's corner; the notice above it
        // and the gap between them keep the pointer over the pill area.
        if (pill.badge !== null && pill.badge.visible)
            drawn.push(roundedBox(pill.badge, pill.badge.width / 2))
        if (outageNoticeShown)
            drawn.push(box(pillArea))
        drawn.push(roundedBox(rateArea, 12), roundedBox(learnArea, 10))
        if (padMenuOpen)
            drawn.push(roundedBox(padPanel.picker.menu, padPanel.picker.menu.radius))
        // The buttons' tool tips draw in the window's popup layer, wherever
        // they fit: whatever shows there is drawn too, as rounded as its
        // bubble.
        if (popupLayer !== null) {
            for (let i = 0; i < popupLayer.children.length; ++i) {
                const shown = popupLayer.children[i]
                const bubble = shown.background !== undefined ? shown.background : null
                drawn.push(roundedBox(shown, bubble !== null && bubble.radius !== undefined ? bubble.radius : 0))
            }
        }
        return drawn
    }
    readonly property bool padMenuOpen: padPanel !== null && padPanel.picker.open
    onPadMenuOpenChanged: scheduleSync()
    // The window's popup layer once the first popup made it (asking for it
    // would make it, and it would outlive the screen in the window).
    property Item popupLayer: null
    function findPopupLayer() {
        const root = screen.Window.contentItem
        if (!root)
            return null
        for (let i = 0; i < root.children.length; ++i) {
            if (String(root.children[i]).indexOf("QQuickOverlay") === 0)
                return root.children[i]
        }
        return null
    }
    Connections {
        target: screen.Window.contentItem
        function onChildrenChanged() {
            screen.popupLayer = screen.findPopupLayer()
            screen.scheduleSync()
        }
    }
    // A tool tip enters the layer as it opens and leaves it once closed.
    Connections {
        target: screen.popupLayer
        function onChildrenChanged() { screen.scheduleSync() }
    }
    function runSync() {
        if (!syncPending || model === null)
            return
        syncPending = false
        model.syncOpacity()
        model.reportExtent(measuredBoxes(), width, height, dpr)
        model.reportShape(drawnBoxes(), width, height, dpr)
    }

    // The keyboard is in the overlay while the pad's editor or one of the
    // overlay's buttons has it (a control in the Tab order; the rating
    // area asks for it on its own): the system's keyboard focus is asked
    // for as it comes and given back as it leaves, so that Tab between the
    // editor and the buttons keeps it. Escape gives it back.
    readonly property Item keyboardItem: Window.activeFocusItem
    readonly property bool keyboardInside: keyboardItem !== null && keyboardItem.activeFocusOnTab === true
                                           && within(keyboardItem, content) && !within(keyboardItem, rateArea)
    function within(item, outer) {
        for (let node = item; node !== null; node = node.parent) {
            if (node === outer)
                return true
        }
        return false
    }
    onKeyboardInsideChanged: {
        if (model !== null && model.padEditor)
            model.padEditor.keyboardChanged(keyboardInside)
    }
    Keys.onEscapePressed: event => {
        if (!keyboardInside) {
            event.accepted = false
            return
        }
        keyboardItem.focus = false
    }

    Connections {
        target: screen.model
        function onChanged() { screen.scheduleSync() }
        function onKeyboardFocusLost() {
            if (screen.ratingForm !== null)
                screen.ratingForm.form.commentField.focus = false
        }
    }
    Connections {
        target: screen.Window.window
        function onFrameSwapped() { screen.runSync() }
        // The desktop's window switching (Alt+Tab) brought the window to
        // the front while the pad shows: its text takes the keyboard when
        // nothing of the overlay's (the rating form's included) has it.
        function onActiveChanged() {
            const window = screen.Window.window
            if (window === null || !window.active || screen.keyboardInside || screen.padPanel === null)
                return
            if (screen.keyboardItem !== null && screen.within(screen.keyboardItem, rateArea))
                return
            screen.padPanel.editor.forceActiveFocus(Qt.TabFocusReason)
        }
    }
    // A layer the window already holds (a screen made again in the same
    // window) is found at once.
    Component.onCompleted: {
        popupLayer = findPopupLayer()
        scheduleSync()
    }
    onWidthChanged: scheduleSync()
    onHeightChanged: scheduleSync()

    // The clocks of the processing views: run while the shown flow
    // processes, at their start otherwise.
    readonly property bool processingShown: model !== null && model.shownFlowState === "processing"
    property real spin: 0
    property real sweep: 0
    NumberAnimation {
        target: screen
        property: "spin"
        running: screen.processingShown
        from: 0
        to: 360
        duration: 2400
        loops: Animation.Infinite
        onRunningChanged: if (!running) screen.spin = 0
    }
    NumberAnimation {
        target: screen
        property: "sweep"
        running: screen.processingShown
        from: 0
        to: 1
        duration: 1800
        loops: Animation.Infinite
        onRunningChanged: if (!running) screen.sweep = 0
    }

    // The window drag: a raw pointer listener over the whole screen.
    PointHandler {
        id: dragPoint
        target: null
        acceptedButtons: Qt.LeftButton
        onActiveChanged: {
            if (screen.model === null)
                return
            if (active)
                screen.model.pointerDown(point.pressPosition.x, point.pressPosition.y)
            else
                screen.model.pointerUp()
        }
        onPointChanged: {
            if (active && screen.model !== null)
                screen.model.pointerMove(point.position.x, point.position.y)
        }
    }

    LiveAnnouncer {
        id: padAnnouncer
        objectName: "padAnnouncer"
    }

    Item {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.bottomMargin: 16

        // The pill area at the bottom: the outage notice over the pill
        // while the pointer is over either.
        Item {
            id: pillArea
            readonly property bool hovered: hover.hovered
            onHeightChanged: screen.scheduleSync()
            onWidthChanged: screen.scheduleSync()
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: Math.max(pill.width, screen.outageNoticeShown ? outageNotice.width : 0)
            height: pill.height + (screen.outageNoticeShown ? outageNotice.height + 8 : 0)
            HoverHandler {
                id: hover
            }
            OutageNoticeCard {
                id: outageNotice
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                visible: screen.outageNoticeShown
                message: screen.model ? screen.model.outageMessage : ""
                hasStatusPage: screen.model !== null && screen.model.outageHasStatusPage
                severe: screen.model !== null && screen.model.outageSevere
                colours: colours
                openStatusPage: () => screen.model.openStatusPage()
                HitRegionMarker { anchors.fill: parent }
            }
            Pill {
                id: pill
                onVisibleChanged: screen.scheduleSync()
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                model: screen.model
                colours: colours
                sweep: screen.sweep
                spin: screen.spin
                HitRegionMarker { anchors.fill: parent }
            }
        }

        // The rate nudge or the rating form above the pill, 8 px apart; a
        // new session's area grows in over 260 ms, a gone one shrinks away.
        // The nudge and its form swap within one session without it.
        KeyedSwitcher {
            id: rateArea
            onHeightChanged: screen.scheduleSync()
            onWidthChanged: screen.scheduleSync()
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: pillArea.top
            width: implicitWidth
            height: implicitHeight
            key: screen.model ? screen.model.nudgeSession : ""
            gap: 8
            HitRegionMarker { anchors.fill: parent }
            delegate: Item {
                property string pieceKey
                readonly property alias nudge: nudgeCard
                readonly property alias form: formCard
                width: screen.model !== null && screen.model.formOpen ? formCard.width : nudgeCard.width
                height: screen.model !== null && screen.model.formOpen ? formCard.height : nudgeCard.height
                RateNudgeCard {
                    id: nudgeCard
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: screen.model !== null && !screen.model.formOpen
                    answered: screen.model !== null && screen.model.nudgeAnswered
                    colours: screen.overlayColours
                    answer: sentiment => screen.model.rate(sentiment)
                    dismiss: optOut => screen.model.dismissNudge(optOut)
                    pointerDown: () => screen.model.disarmDrag()
                }
                RatingFormCard {
                    id: formCard
                    // Its own presses (a field, a toggle) never drag the window.
                    pointerDown: () => screen.model.skipNextPress()
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(560, content.width)
                    visible: screen.model !== null && screen.model.formOpen
                    sentiment: screen.model && screen.model.formSentiment !== "" ? screen.model.formSentiment : "positive"
                    submitting: screen.model !== null && screen.model.submitting
                    submitFailed: screen.model !== null && screen.model.submitFailed
                    maximumHeight: Math.max(0, content.height - 44)
                    colours: screen.overlayColours
                    submit: draft => screen.model.submitFeedback(draft)
                    close: () => screen.model.closeFeedback()
                    keyboardFocus: focused => screen.model.feedbackKeyboard(focused)
                }
            }
        }

        // The learn notice above the rate area, 8 px apart: a new message
        // comes in as the rate area does, an expired one goes out, an undone
        // one goes at once.
        KeyedSwitcher {
            id: learnArea
            onHeightChanged: screen.scheduleSync()
            onWidthChanged: screen.scheduleSync()
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: rateArea.top
            width: implicitWidth
            height: implicitHeight
            key: screen.model ? screen.model.learnNotice : ""
            gap: 8
            HitRegionMarker { anchors.fill: parent }
            delegate: LearnNotice {
                model: screen.model
                colours: screen.overlayColours
                undoAction: () => {
                    learnArea.dropCurrent()
                    screen.model.undoLearn()
                }
            }
        }

        // The card area: what does not fit is cut off at the top. The pad's
        // placement menu opens below its header and may reach past a short
        // pad: while it is open nothing is cut, so all of it can be used.
        Item {
            id: cardArea
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: learnArea.top
            clip: !screen.padMenuOpen

            // The open pad takes the whole width, the other cards at most
            // the default width, centred.
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                width: padLoader.active ? cardArea.width : screen.cardWidth
                onYChanged: screen.scheduleSync()
                MessageCard {
                    id: errorCard
                    onHeightChanged: screen.scheduleSync()
                    onWidthChanged: screen.scheduleSync()
                    onVisibleChanged: screen.scheduleSync()
                    objectName: "overlayError"
                    width: Math.min(parent.width, screen.cardWidth)
                    anchors.horizontalCenter: parent.horizontalCenter
                    kind: "error"
                    shown: screen.model !== null && !screen.model.transferring
                    text: screen.model ? screen.model.errorText : ""
                    colours: colours
                    HitRegionMarker { anchors.fill: parent }
                }
                MessageCard {
                    id: warningCard
                    onHeightChanged: screen.scheduleSync()
                    onWidthChanged: screen.scheduleSync()
                    onVisibleChanged: screen.scheduleSync()
                    objectName: "overlayWarning"
                    width: Math.min(parent.width, screen.cardWidth)
                    anchors.horizontalCenter: parent.horizontalCenter
                    kind: "warning"
                    shown: screen.model !== null && !screen.model.transferring
                    text: screen.model ? screen.model.warningText : ""
                    colours: colours
                    HitRegionMarker { anchors.fill: parent }
                }
                MessageCard {
                    id: tipCard
                    onHeightChanged: screen.scheduleSync()
                    onWidthChanged: screen.scheduleSync()
                    onVisibleChanged: screen.scheduleSync()
                    objectName: "overlayTip"
                    width: Math.min(parent.width, screen.cardWidth)
                    anchors.horizontalCenter: parent.horizontalCenter
                    kind: "tip"
                    shown: screen.model !== null && !screen.model.transferring && screen.model.warningText === ""
                           && !screen.model.secondFlowShown
                    text: screen.model ? screen.model.tipText : ""
                    colours: colours
                    HitRegionMarker { anchors.fill: parent }
                }
                LiveTranscriptCard {
                    id: secondFlowCard
                    onHeightChanged: screen.scheduleSync()
                    onWidthChanged: screen.scheduleSync()
                    onVisibleChanged: screen.scheduleSync()
                    width: Math.min(parent.width, screen.cardWidth)
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: screen.model !== null && screen.model.secondFlowShown
                    compact: true
                    flowState: screen.model ? screen.model.secondFlowState : "inactive"
                    title: screen.model ? screen.model.secondFlowLabel : ""
                    runs: screen.model ? screen.model.secondFlowRuns : []
                    colours: colours
                    spin: screen.spin
                    HitRegionMarker { anchors.fill: parent }
                }
                // The gap below a second flow's card, above the pad.
                Item {
                    width: 1
                    height: secondFlowCard.visible ? 8 : 0
                }
                // The panel exists while the pad is open with no transfer
                // running.
                Loader {
                    id: padLoader
                    width: parent.width
                    active: screen.model !== null && screen.model.mainCardShown && screen.model.padOpen
                            && !screen.model.transferring
                    visible: active
                    onHeightChanged: screen.scheduleSync()
                    onVisibleChanged: screen.scheduleSync()
                    // A dictation that went into the pad is told to a
                    // screen reader by the pad's title as it opens.
                    onLoaded: padAnnouncer.say("Scratchpad")
                    HitRegionMarker { anchors.fill: parent }
                    sourceComponent: ScratchpadPanel {
                        width: padLoader.width
                        height: implicitHeight
                        compact: screen.model !== null && screen.model.secondFlowShown
                        model: screen.model
                        colours: screen.overlayColours
                        windowHeight: screen.height
                        dpr: screen.dpr
                        // The height the screen offers, as the width the
                        // pad takes is the width it offers.
                        availableHeight: content.height
                        // What the cards above leave, less the gaps.
                        remainingHeight: cardArea.height - 8
                                         - (errorCard.visible ? errorCard.height : 0)
                                         - (warningCard.visible ? warningCard.height : 0)
                                         - (tipCard.visible ? tipCard.height : 0)
                                         - (secondFlowCard.visible ? secondFlowCard.height + 8 : 0)
                    }
                }
                LiveTranscriptCard {
                    id: transcriptCard
                    onHeightChanged: screen.scheduleSync()
                    onWidthChanged: screen.scheduleSync()
                    onVisibleChanged: screen.scheduleSync()
                    width: Math.min(parent.width, screen.cardWidth)
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: screen.model !== null && screen.model.mainCardShown && !screen.model.padOpen
                    flowState: screen.model ? screen.model.flowState : "inactive"
                    title: screen.model ? screen.model.headerLabel : ""
                    runs: screen.model ? screen.model.transcriptRuns : []
                    plainText: screen.model ? screen.model.transcript : ""
                    selectionStart: screen.model ? screen.model.selectionStart : -1
                    selectionEnd: screen.model ? screen.model.selectionEnd : -1
                    colours: colours
                    spin: screen.spin
                    HitRegionMarker { anchors.fill: parent }
                }
                // The gap below the main card, the pad's or the transcript's.
                Item {
                    width: 1
                    height: transcriptCard.visible || padLoader.visible ? 8 : 0
                }
            }
        }
    }
}

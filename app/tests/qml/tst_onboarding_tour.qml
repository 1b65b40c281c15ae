import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// The guided tours' layer rendered offscreen from the tours' own steps:
// every welcome step with its spotlight and practice revealed, the modal
// card, the Autofill box's phases, and a narrow window. The coachmark
// keeps 16 free on each side up to 300 wide; the practice frame is
// 460 x 340. The renders are kept as artefacts.
Item {
    id: stage
    width: 1000
    height: 720

    // Stand-ins for the screen elements the steps point at, measured
    // through their tour anchors.
    Rectangle {
        x: stage.width - 160; y: 24; width: 140; height: 36; radius: 6; color: "#DDE3EA"
        Text { anchors.centerIn: parent; text: "Microphone" }
        TourAnchor { anchorId: "mic_selector" }
    }
    Rectangle {
        x: 470; y: 300; width: 60; height: 60; radius: 30; color: "#3367D6"
        TourAnchor { anchorId: "play_button" }
    }
    // An element of the page under the layer that shows a hint on hover,
    // as the home page's voice-command chips do.
    Rectangle {
        x: 20; y: 640; width: 120; height: 32; color: "#EEF0F4"
        HoverHandler { id: underHover }
    }
    // A scope of the page under the layer that holds the keyboard without
    // being a control, as a route's loader does while its page comes up.
    FocusScope {
        id: pageScope
        x: 300; y: 640; width: 40; height: 32
    }
    // A control of the page under the layer that takes the keyboard.
    Rectangle {
        id: pageControl
        x: 160; y: 640; width: 120; height: 32; color: "#EEF0F4"
        activeFocusOnTab: true
    }

    TestCase {
        name: "OnboardingTour"
        when: windowShown

        Component {
            id: viewComponent
            TourLayerView {}
        }
        Component {
            id: layerComponent
            OnboardingTourLayer { anchors.fill: parent }
        }
        Component {
            id: backdropComponent
            Rectangle { anchors.fill: parent; color: "#F4F6F8" }
        }

        // The tour's QML writes no binding loop and sets no property a card
        // lacks: the program logs each as an error.
        function init() {
            failOnWarning(/Binding loop detected/)
            failOnWarning(/does not exist on/)
            failOnWarning(/Cannot set activeFocusOnTab/)
        }
        // A test that changes the window's size leaves it as it found it.
        function cleanup() {
            stage.width = 1000
            stage.height = 720
        }

        function itemNamed(root, name) {
            if (root.objectName === name) return root
            for (let i = 0; i < root.children.length; ++i) {
                const found = itemNamed(root.children[i], name)
                if (found) return found
            }
            return null
        }

        function showStep(tourId, index, rect, extra) {
            const view = createTemporaryObject(viewComponent, stage, {tourId: tourId, stepIndex: index,
                                                                      practiceRevealed: true, microphonePresent: true})
            const props = Object.assign({view: view}, extra || {})
            const layer = createTemporaryObject(layerComponent, stage, props)
            if (rect) {
                tryVerify(() => view.hasHole, 5000, "the anchor is measured")
                compare([view.hole.x, view.hole.y, view.hole.width, view.hole.height],
                        [rect.x, rect.y, rect.width, rect.height])
            }
            waitForRendering(layer)
            return layer
        }

        function save(name) {
            grabImage(stage).save(fixture.artifactsDir + "/onboarding_" + name + ".png")
        }

        function checkCard(layer) {
            const card = itemNamed(layer, "tourCoachmarkCard")
            verify(card !== null, "a coachmark is drawn")
            compare(card.width, Math.min(stage.width - 32, 300))
            return card
        }

        function checkPracticeFrame(layer) {
            const frame = itemNamed(layer, "practiceAreaFrame")
            verify(frame !== null, "the practice frame is drawn")
            compare(frame.width, 460)
            compare(frame.height, 340)
            compare(frame.x, 48)
            compare(frame.y, stage.height - 340 - 96)
        }

        function test_1_welcomeModal() {
            const layer = showStep("welcome", 0, null)
            const card = itemNamed(layer, "tourModalCard")
            verify(card !== null)
            compare(card.width, 335)
            compare(itemNamed(card, "tourModalTitle").text, "Welcome to Ovelin Dareduziv!")
            const logo = itemNamed(card, "tourModalLogo")
            verify(logo.visible)
            // The small logo mark: 56 square, drawn at that size, in the
            // theme's primary colour.
            compare(logo.width, 56)
            compare(logo.height, 56)
            verify(logo.sourceSize.width >= 56, "the logo is drawn from a smaller picture")
            verify(Qt.colorEqual(logo.tint, Styles.primary), "the logo is not in the primary colour")
            save("welcome_welcome")
        }

        // The spotlight's pulse runs only while a step shows: running with
        // nothing shown it keeps the scene graph waking the program every
        // frame, also with its window hidden to the tray.
        function test_1b_thePulseRunsOnlyWhileAStepShows() {
            const empty = createTemporaryObject(viewComponent, stage, {})
            const idle = createTemporaryObject(layerComponent, stage, {view: empty})
            verify(!idle.shown, "a step shows")
            verify(!idle.pulsing, "the pulse runs with no step shown")
            const layer = showStep("welcome", 0, null)
            verify(layer.shown)
            verify(layer.pulsing, "no pulse while the step shows")
        }

        // The pointer resting on the page under the dimming reaches nothing
        // there: no hint of the page shows over the tour.
        function test_1c_theDimmedPageGetsNoHover() {
            mouseMove(stage, 60, 650)
            tryVerify(() => underHover.hovered, 5000, "the page's element takes no hover at all")
            mouseMove(stage, 300, 200)
            tryVerify(() => !underHover.hovered, 5000)
            const layer = showStep("welcome", 0, null)
            mouseMove(stage, 60, 650)
            mouseMove(stage, 62, 652)
            verify(!underHover.hovered, "the page under the tour's dimming took the hover")
        }

        function test_2_microphoneLetsTapsReachTheSelector() {
            const layer = showStep("welcome", 1, Qt.rect(840, 24, 140, 36))
            const card = checkCard(layer)
            compare(itemNamed(card, "tourPartLabel").text, "Part 1/5")
            compare(itemNamed(layer, "tourTapBarrier").visible, false)
            compare(itemNamed(layer, "spotlightHighlightFrame").highlight, "breathe")
            verify(itemNamed(layer, "tourSecondaryButton").visible)
            save("welcome_microphone")
        }

        function test_3_startDareduzivHasItsOwnTapTarget() {
            const layer = showStep("welcome", 2, Qt.rect(470, 300, 60, 60))
            checkCard(layer)
            let tapped = 0
            layer.targetTapped.connect(function() { ++tapped })
            verify(itemNamed(layer, "tourTapBarrier").visible)
            mouseClick(stage, 500, 330)
            compare(tapped, 1)
            // The subtext's bold runs are drawn bold, the asterisks gone.
            const subtext = itemNamed(layer, "tourSubtext").text
            verify(subtext.indexOf("<b>") >= 0 && subtext.indexOf("**") < 0, subtext)
            save("welcome_start_dareduziv")
        }

        function test_4_dareduzivOpensThePracticeField() {
            const layer = showStep("welcome", 3, null, {practiceText: "Patient reports a mild cough for three days"})
            checkCard(layer)
            checkPracticeFrame(layer)
            compare(itemNamed(layer, "exampleWordCount").text, "8 words")
            compare(itemNamed(layer, "exampleDictateHint").text, "Press Ctrl + Shift + D to dictate")
            save("welcome_dareduziv")
            // A click into the field tells the tour, which arms the
            // practice's dictation anew.
            let focused = 0
            layer.practiceFocused.connect(function() { ++focused })
            itemNamed(layer, "tourCloseButton").forceActiveFocus()
            mouseClick(itemNamed(layer, "exampleField"))
            compare(focused, 1)
        }

        // The practice field breathes with a glow around its ring, stronger
        // as it breathes in and while dictating.
        function test_4b_thePracticeFieldGlowsAsItBreathes() {
            const layer = showStep("welcome", 3, null, {})
            const area = itemNamed(layer, "exampleTextArea")
            const glow = itemNamed(area, "exampleGlow")
            verify(glow !== null && glow.visible, "the field has no glow")
            area.breathing.stop()
            area.breath = 0
            const outAt = {strength: glow.strength, reach: glow.reach}
            area.breath = 1
            verify(glow.strength > outAt.strength && glow.reach > outAt.reach, "the glow does not breathe")
            const quiet = {strength: glow.strength, reach: glow.reach}
            layer.dictating = true
            verify(glow.strength > quiet.strength && glow.reach > quiet.reach, "the glow is no stronger while dictating")
            let ring = null
            for (let i = 0; i < glow.children.length && ring === null; ++i) {
                if (glow.children[i].border !== undefined)
                    ring = glow.children[i]
            }
            verify(ring !== null, "the glow has no ring")
            verify(ring.border.color.a > 0 && ring.width > area.width - 16, "the glow draws nothing outside the field")
        }

        function test_5_macroInsertShowsTheCursorThenTheForm() {
            let layer = showStep("welcome", 4, null, {earlierText: "Patient reports a mild cough."})
            checkPracticeFrame(layer)
            verify(itemNamed(layer, "macroCursor").visible)
            save("welcome_macro_insert")
        }

        // Below the macro's place, after a few lines of earlier text, the
        // macro step's card has less room than it needs: its picture is
        // drawn smaller and every line of its text shows whole, the
        // instruction to say the macro's name among them.
        readonly property string longEarlierText: "Patient reports a mild cough for three days, worse at night, "
            + "with no fever, chills or shortness of breath. Lungs clear on exam, no wheezes."

        function test_5c_aSqueezedCardCutsItsPictureNotItsText() {
            const layer = showStep("welcome", 4, null, {earlierText: longEarlierText})
            const card = checkCard(layer)
            tryVerify(() => layer.view.anchorMeasured && card.visible, 5000, "the macro step shows no card")
            waitForRendering(layer)
            verify(card.height < card.implicitHeight, "the card is not squeezed: " + card.height + " of " + card.implicitHeight + " max " + card.maxHeight + " at " + card.y + " squeeze " + card.squeeze)
            const block = itemNamed(card, "tourImageBlock")
            verify(block.height < card.naturalImageHeight, "the picture kept its height")
            const body = itemNamed(card, "tourCardBody")
            const viewport = body.mapToItem(stage, 0, 0, body.width, body.height)
            for (const name of ["tourTitle", "tourBody", "tourSubtext"]) {
                const text = itemNamed(card, name)
                const box = text.mapToItem(stage, 0, 0, text.width, text.height)
                verify(box.y >= viewport.y - 0.5 && box.y + box.height <= viewport.y + viewport.height + 0.5,
                       name + " is cut: " + box.y + "+" + box.height + " in " + viewport.y + "+" + viewport.height)
            }
            verify(itemNamed(card, "tourSubtext").text.indexOf("Insert Demo Exam.") >= 0)
            tryCompare(card, "opacity", 1, 5000)
            waitForRendering(layer)
            save("welcome_macro_insert_below_text")
        }

        // Back from the fields' step to the macro step, the macro already in:
        // the cursor the card points at is still there, right after the
        // text and above the form, so the card shows against it with its
        // Previous.
        function test_5a_backToTheMacroStepWithTheMacroInShowsItsCard() {
            const segments = [{text: "Vital signs: BP "}, {key: "blood_pressure", value: "120/80", active: true},
                              {text: ", HR "}, {key: "heart_rate", value: "", active: false}]
            const layer = showStep("welcome", 4, null, {earlierText: "Patient reports a mild cough.",
                                                        formSegments: segments})
            layer.view.furthestStepIndex = 5
            const cursor = itemNamed(layer, "macroCursor")
            verify(cursor.visible, "the macro's place is gone once the macro is in")
            const text = itemNamed(layer, "macroPracticeEarlierText")
            const form = itemNamed(layer, "macroPracticeForm")
            const cursorMiddle = cursor.mapToItem(stage, 0, cursor.height / 2).y
            verify(cursorMiddle >= text.mapToItem(stage, 0, 0).y && cursorMiddle <= text.mapToItem(stage, 0, text.height).y,
                   "the cursor is not on the text's line")
            verify(cursor.mapToItem(stage, 0, 0).x > text.mapToItem(stage, 0, 0).x, "the cursor is not after the text")
            verify(cursor.mapToItem(stage, 0, cursor.height).y <= form.mapToItem(stage, 0, 0).y)
            const card = checkCard(layer)
            tryVerify(() => layer.view.anchorMeasured && card.visible, 5000, "the macro step shows no card")
            verify(itemNamed(card, "tourPreviousButton").visible)
            compare(itemNamed(card, "tourPrimaryButton").label, "Next")
        }

        function test_6_fieldsVoiceCommandsFinishesOnceAFieldIsFilled() {
            const segments = [{text: "Vital signs: BP "}, {key: "blood_pressure", value: "120/80", active: false},
                              {text: ", HR "}, {key: "heart_rate", value: "", active: true},
                              {text: ", Temp "}, {key: "temperature", value: "", active: false},
                              {text: ", O2 Sat "}, {key: "oxygen_saturation", value: "", active: false}, {text: "%."}]
            const layer = showStep("welcome", 5, null, {earlierText: "Patient reports a mild cough.", formSegments: segments})
            const card = checkCard(layer)
            checkPracticeFrame(layer)
            // "View All Voice Commands" is one control, drawn as a link: in
            // the Tab order, named, and pressed by the keyboard.
            const link = itemNamed(card, "tourSecondaryLink")
            compare(link.label, "View All Voice Commands")
            compare(itemNamed(card, "tourSecondaryButton"), null)
            compare(accessibility.name(link), "View All Voice Commands")
            compare(accessibility.role(link), Accessible.Button)
            let asked = 0
            layer.secondaryClicked.connect(function() { ++asked })
            link.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(asked, 2)
            const primary = itemNamed(card, "tourPrimaryButton")
            compare(primary.label, "Finish")
            compare(primary.buttonEnabled, false)
            layer.view.macroPracticeComplete = true
            compare(primary.buttonEnabled, true)
            save("welcome_fields_voice_commands")
            // The form reads as the one line it shows, an empty field by its
            // key's words, never the marks drawn around it; each field's
            // control is named by the field, its value what it holds.
            const formLine = itemNamed(layer, "practiceFormLine")
            compare(accessibility.name(formLine),
                    "Vital signs: BP 120/80, HR heart rate, Temp temperature, O2 Sat oxygen saturation%.")
            const names = []
            const walk = item => {
                if (item.objectName === "practiceFieldChip") {
                    const editor = itemNamed(item, "practiceFieldEditor")
                    const control = editor.visible ? editor : itemNamed(item, "practiceFieldTap")
                    names.push(accessibility.name(control) + "=" + accessibility.description(control))
                    verify(accessibility.states(itemNamed(item, "practiceFieldChipLabel")).indexOf("invisible") >= 0,
                           "the drawn label is read beside its field's control")
                }
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(itemNamed(layer, "macroPracticeForm"))
            compare(names, ["blood pressure=120/80", "heart rate=", "temperature=", "oxygen saturation="])
            // The place the macro went shows no caret while a field of it
            // has the keyboard.
            verify(!itemNamed(layer, "macroCursor").caretShown, "a stale caret is left in the earlier text")
        }

        // Each step's card is a dialog named by its title, modal while its
        // step keeps the user on it, that takes the keyboard as it shows;
        // Tab and Shift+Tab go round the step's controls and never reach
        // the dimmed page. The welcome card: its button and its close.
        // The play button's step: its spotlit button, a button of its own
        // that Space and Enter press as a click does, first.
        function tabRound(layer, count) {
            const seen = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                const now = layer.Window.activeFocusItem
                verify(now !== pageControl && layer.within(now, layer), "Tab left the tour layer")
                seen.push(now)
            }
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(layer.within(layer.Window.activeFocusItem, layer), "Shift+Tab left the tour layer")
            return seen
        }
        function test_6b_theCardTakesTheKeyboardAndTabStaysOnTheStep() {
            pageControl.forceActiveFocus()
            const welcome = showStep("welcome", 0, null)
            const modal = itemNamed(welcome, "tourModalCard")
            compare(accessibility.role(modal), Accessible.Dialog)
            verify(accessibility.states(modal).indexOf("modal") >= 0, "the welcome card is not modal")
            tryVerify(() => itemNamed(modal, "tourModalPrimary").activeFocus, 5000, "\"Let's go!\" took no keyboard")
            const welcomeStops = tabRound(welcome, 4)
            verify(welcomeStops.indexOf(itemNamed(modal, "tourModalClose")) >= 0, "Tab never reached the close")
            welcome.destroy()

            const microphone = showStep("welcome", 1, Qt.rect(840, 24, 140, 36))
            const withPrimary = checkCard(microphone)
            compare(accessibility.role(withPrimary), Accessible.Dialog)
            compare(accessibility.name(withPrimary), microphone.view.title)
            // The user operates the spotlit selector: not modal.
            verify(accessibility.states(withPrimary).indexOf("modal") < 0)
            const primary = itemNamed(withPrimary, "tourPrimaryButton")
            tryVerify(() => primary.activeFocus, 5000, "the primary button took the keyboard")
            microphone.destroy()

            const layer = showStep("welcome", 2, Qt.rect(470, 300, 60, 60))
            const card = checkCard(layer)
            verify(accessibility.states(card).indexOf("modal") >= 0)
            const tap = itemNamed(layer, "spotlightTapTarget")
            tryVerify(() => tap.activeFocus, 5000, "the spotlit button took no keyboard")
            compare(accessibility.name(tap), "Start dictation")
            compare(accessibility.role(tap), Accessible.Button)
            const stops = tabRound(layer, 6)
            verify(stops.indexOf(itemNamed(card, "tourCloseButton")) >= 0, "Tab never reached the card")
            tap.forceActiveFocus(Qt.TabFocusReason)
            let tapped = 0
            layer.targetTapped.connect(function() { ++tapped })
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Enter)
            compare(tapped, 2)
        }

        // The practice field takes the keyboard as it shows (dictation goes
        // to it while it has it), and Tab leaves it for the card, typing
        // no tab.
        function test_6b2_thePracticeFieldTakesTheKeyboardAndTabLeavesIt() {
            pageControl.forceActiveFocus()
            const layer = showStep("welcome", 3, null, {practiceText: "Heart rate 72"})
            const field = itemNamed(layer, "exampleField")
            tryVerify(() => field.activeFocus, 5000, "the practice field took no keyboard")
            keyClick(Qt.Key_Tab)
            const next = layer.Window.activeFocusItem
            verify(next !== field && layer.within(next, itemNamed(layer, "tourCoachmarkCard")),
                   "Tab from the field went to " + next)
            compare(field.text, "Heart rate 72")
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(layer.within(layer.Window.activeFocusItem, layer), "Shift+Tab left the tour layer")
        }

        // From the macro step, its Next holding the keyboard, to the last
        // step: its Finish waits for a value, so the keyboard goes to the
        // form's current field (no control that has the keyboard turns
        // off); when the tour ends, the page's control that had the
        // keyboard before it gets it back.
        function test_6b3_theKeyboardMovesOffAFinishThatWaitsAndBackToThePageAtTheEnd() {
            pageControl.forceActiveFocus()
            const segments = [{text: "Vital signs: BP "}, {key: "blood_pressure", value: "", active: true},
                              {text: ", HR "}, {key: "heart_rate", value: "", active: false}]
            const layer = showStep("welcome", 4, null, {earlierText: "Patient reports a mild cough.",
                                                        formSegments: segments})
            const card = checkCard(layer)
            tryVerify(() => layer.view.anchorMeasured && card.visible, 5000, "the macro step shows no card")
            const next = itemNamed(card, "tourPrimaryButton")
            tryVerify(() => next.activeFocus, 5000, "Next took no keyboard")
            layer.view.furthestStepIndex = 5
            layer.view.stepIndex = 5
            compare(next.label, "Finish")
            compare(next.buttonEnabled, false)
            const editor = itemNamed(layer, "practiceFieldEditor")
            tryVerify(() => editor.activeFocus, 5000, "the current field took no keyboard")
            layer.view.macroPracticeComplete = true
            compare(next.buttonEnabled, true)
            layer.view.tourId = ""
            tryVerify(() => pageControl.activeFocus, 5000, "the keyboard was left on nothing")
        }

        // A tour that took the keyboard from a scope of the page, no
        // control, gives it to the page's first control at its end.
        function test_6b4_theKeyboardTakenFromAScopeGoesToAPageControlAtTheEnd() {
            pageScope.forceActiveFocus()
            verify(pageScope.activeFocus)
            const layer = showStep("welcome", 0, null)
            tryVerify(() => itemNamed(layer, "tourModalPrimary").activeFocus, 5000, "\"Let's go!\" took no keyboard")
            layer.view.tourId = ""
            tryVerify(() => pageControl.activeFocus, 5000, "the keyboard went back to the scope, on no control")
        }

        // The practice field is named by its header and written through
        // its editable text.
        function test_6c_thePracticeFieldIsNamedAndTakesText() {
            const layer = showStep("welcome", 3, null, {practiceText: ""})
            const field = itemNamed(layer, "exampleField")
            compare(accessibility.name(field), "Example Text Area")
            verify(accessibility.states(field).indexOf("editable") >= 0)
            const edits = []
            layer.practiceEdited.connect(text => edits.push(text))
            verify(accessibility.write(field, "Patient reports a mild cough"))
            compare(edits, ["Patient reports a mild cough"])
        }

        function test_7_autofillBoxPhases() {
            const phases = ["listening", "mapping", "filled", "failed"]
            for (let i = 0; i < phases.length; ++i) {
                const layer = showStep("flow", 1, null, {flowPhase: phases[i],
                                                         flowTranscript: "Temp 98.6, heart rate 124"})
                const frame = itemNamed(layer, "practiceAreaFrame")
                compare(frame.height, 460)
                compare(frame.y, stage.height - 460 - 16)
                const box = itemNamed(layer, "autofillBox")
                verify(box.visible)
                // Outlined in the accent at 40 %.
                verify(Qt.colorEqual(box.border.color,
                                     Qt.rgba(Styles.primary.r, Styles.primary.g, Styles.primary.b, 0.4)),
                       "" + box.border.color)
                compare(itemNamed(box, "autofillClear").visible, phases[i] === "listening")
                save("autofill_" + phases[i])
                layer.destroy()
                wait(0)
            }
        }

        function test_7b_ehrStartCardForEachStateOfTheEhr() {
            const rows = [
                {tag: "ready", readiness: "ready", name: "Athena", enabled: true, label: "Try in Athena", status: false, link: false},
                {tag: "reconnect", readiness: "citrixReconnect", name: "", enabled: true, label: "Reconnect to Citrix", status: true, link: false},
                {tag: "plugin_missing", readiness: "citrixPluginMissing", name: "", enabled: false, label: "Try in your EHR", status: true, link: false},
                {tag: "extension_missing", readiness: "meditechExtensionMissing", name: "MEDITECH Expanse", enabled: false, label: "Try in MEDITECH Expanse", status: true, link: true},
                {tag: "browser_hint", readiness: "browserOrUnknown", name: "Athena", enabled: true, label: "Try in Athena", status: false, link: false, signIn: true},
            ]
            for (let i = 0; i < rows.length; ++i) {
                const row = rows[i]
                const view = createTemporaryObject(viewComponent, stage, {tourId: "ehr_try", stepIndex: 0})
                view.setEhrTarget(row.readiness, row.name, false, false, row.signIn === true, false)
                const layer = createTemporaryObject(layerComponent, stage, {view: view})
                waitForRendering(layer)
                const card = itemNamed(layer, "ehrStartCard")
                verify(card !== null, row.tag)
                compare(card.width, Math.min(stage.width - 32, 400))
                compare(itemNamed(card, "ehrStartPrimary").label, row.label)
                compare(itemNamed(card, "ehrStartPrimary").buttonEnabled, row.enabled, row.tag)
                compare(itemNamed(card, "ehrStartStatus").visible, row.status, row.tag)
                compare(itemNamed(card, "ehrStartExtensionLink").visible, row.link, row.tag)
                // The content behind the dialog is held back further than
                // behind a spotlit step.
                verify(itemNamed(layer, "tourDimLayer").color.a > 0.7, row.tag)
                if (row.signIn)
                    compare(itemNamed(card, "ehrStartHint").text, "Try opens Athena in your browser. Sign in and open a patient's note.")
                save("ehr_start_" + row.tag)
                layer.destroy()
                wait(0)
            }
        }

        // Every step's picture is one of the module's: it loads, and the
        // card draws it in place of the grey box, fitted in its block.
        // Behind the EHR start dialog what the layer lies over is blurred
        // (sigma 4) where the renderer draws shader effects; the software
        // renderer keeps it sharp under a deeper dimming. Other steps blur
        // nothing.
        function test_7b2_theEhrStartDialogBlursWhatLiesBehind() {
            const backdrop = createTemporaryObject(backdropComponent, stage)
            const rows = [{tour: "ehr_try", step: 0, wanted: true}, {tour: "welcome", step: 0, wanted: false}]
            for (let i = 0; i < rows.length; ++i) {
                const row = rows[i]
                const view = createTemporaryObject(viewComponent, stage, {tourId: row.tour, stepIndex: row.step})
                const layer = createTemporaryObject(layerComponent, stage, {view: view, behind: backdrop})
                waitForRendering(layer)
                const shaders = layer.GraphicsInfo.api !== GraphicsInfo.Software
                compare(layer.blurWanted, row.wanted, row.tour)
                compare(layer.blurring, row.wanted && shaders, row.tour)
                const blur = itemNamed(layer, "tourBlur")
                compare(blur.visible, layer.blurring, row.tour)
                compare(blur.deviation, 4)
                const dim = itemNamed(layer, "tourDimLayer").color.a
                verify(row.wanted && !shaders ? dim > 0.7 : Math.abs(dim - 0.55) < 0.01, row.tour + " " + dim)
                layer.destroy()
                wait(0)
            }
        }

        function test_7c_theStepsPicturesLoad_data() {
            return [
                {tag: "microphone", tour: "welcome", step: 1, image: "tourImage", block: "tourImageBlock"},
                {tag: "dareduziv", tour: "welcome", step: 3, image: "tourImage", block: "tourImageBlock"},
                {tag: "macro_insert", tour: "welcome", step: 4, image: "tourImage", block: "tourImageBlock"},
                {tag: "ehr_try_start", tour: "ehr_try", step: 0, image: "ehrStartImage", block: ""},
            ]
        }
        function test_7c_theStepsPicturesLoad(data) {
            const layer = showStep(data.tour, data.step, null, {earlierText: "Patient reports a mild cough."})
            const image = itemNamed(layer, data.image)
            verify(image !== null && image.source.toString() !== "", "the step names a picture")
            tryVerify(() => image.status !== Image.Loading, 5000, "the picture is read")
            compare(image.status, Image.Ready, image.source.toString())
            verify(image.visible)
            verify(image.paintedWidth > 0 && image.paintedHeight > 0)
            if (data.block !== "") {
                const block = itemNamed(layer, data.block)
                compare(itemNamed(block, "tourImagePlaceholder").visible, false)
                // Without a height of its own, across the card's width.
                compare(block.width, itemNamed(layer, "tourTitle").width)
                compare(Math.round(image.paintedWidth), Math.round(block.width))
                verify(image.paintedHeight <= block.height + 0.5)
            }
        }

        Component {
            id: formLineComponent
            PracticeFormLine { width: 428 }
        }

        // The macro practice's current field is its one-line editor: the
        // key as its hint, 24 to 300 wide, each key press reported; the
        // form's new segments after each change keep the same editor, so
        // that typing goes on in it.
        function test_5b_theCurrentFieldIsAnEditorThatKeepsTheFocusAsTheFormChanges() {
            const form = function(value) {
                return [{text: "Vital signs: BP "}, {key: "blood_pressure", value: value, active: true},
                        {text: ", HR "}, {key: "heart_rate", value: "", active: false}]
            }
            const edits = []
            const line = createTemporaryObject(formLineComponent, stage, {segments: form(""), editable: true})
            line.fieldEdited.connect(function(text) {
                edits.push(text)
                line.editorText = text
                line.segments = form(text)
            })
            waitForRendering(line)
            const editor = itemNamed(line, "practiceFieldEditor")
            verify(editor !== null && editor.visible, "the current field is no editor")
            compare(itemNamed(line, "practiceFieldEditorHint").text, "blood_pressure")
            verify(editor.width >= 24 && editor.width <= 300)
            mouseClick(editor)
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_2)
            compare(edits, ["1", "12"])
            verify(itemNamed(line, "practiceFieldEditor") === editor, "the form's change rebuilt the editor")
            verify(editor.activeFocus, "the editor lost the focus")
            // A long value keeps the editor at 300.
            line.editorText = "x".repeat(200)
            compare(editor.width, 300)
            // Read-only, no field is an editor.
            line.editable = false
            verify(!itemNamed(line, "practiceFieldEditor").visible)
        }

        // Every field of the form is in the Tab order: the keyboard coming
        // to a field makes it the current one (as a tap does) and goes into
        // its editor, so that Tab and Shift+Tab go from field to field and
        // each is filled by typing.
        function test_5c_tabGoesFromFieldToFieldAndEachIsFilledByTyping() {
            const keys = ["blood_pressure", "heart_rate", "temperature", "oxygen_saturation"]
            const values = {blood_pressure: "", heart_rate: "", temperature: "", oxygen_saturation: ""}
            let current = 0
            const form = () => {
                const out = []
                keys.forEach((key, i) => {
                    out.push({text: i === 0 ? "BP " : ", "})
                    out.push({key: key, value: values[key], active: i === current})
                })
                return out
            }
            const line = createTemporaryObject(formLineComponent, stage, {segments: form(), editable: true})
            line.fieldTapped.connect(function(index) {
                current = index
                line.editorText = values[keys[index]]
                line.segments = form()
            })
            line.fieldEdited.connect(function(text) {
                values[keys[current]] = text
                line.editorText = text
                line.segments = form()
            })
            waitForRendering(line)
            const editorOf = key => {
                let found = null
                const walk = item => {
                    if (item.objectName === "practiceFieldChip" && item.fieldKey === key)
                        found = itemNamed(item, "practiceFieldEditor")
                    for (let i = 0; i < item.children.length && found === null; ++i) walk(item.children[i])
                }
                walk(line)
                return found
            }
            editorOf("blood_pressure").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_1)
            for (const key of keys.slice(1)) {
                keyClick(Qt.Key_Tab)
                tryVerify(() => editorOf(key).activeFocus, 5000, "Tab did not reach the field " + key)
                compare(keys[current], key)
                keyClick(Qt.Key_2)
            }
            compare(values, {blood_pressure: "1", heart_rate: "2", temperature: "2", oxygen_saturation: "2"})
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            tryVerify(() => editorOf("temperature").activeFocus, 5000,
                      "Shift+Tab did not go back a field: " + line.Window.activeFocusItem + " " + keys[current])
            compare(accessibility.name(line), "BP 1, 2, 2, 2")
        }

        // The current field glows around its edge, outside the chip, spread
        // and blurred with the pulse; the other fields do not glow.
        function test_5d_theCurrentFieldGlowsOutsideItsEdge() {
            const line = createTemporaryObject(formLineComponent, stage,
                                               {x: 200, y: 200, editable: false, pulse: 1,
                                                segments: [{key: "blood_pressure", value: "", active: true},
                                                           {text: "   "}, {key: "heart_rate", value: "", active: false}]})
            waitForRendering(line)
            const chips = []
            const walk = item => {
                if (item.objectName === "practiceFieldChip") chips.push(item)
                for (let i = 0; i < item.children.length; ++i) walk(item.children[i])
            }
            walk(line)
            compare(chips.length, 2)
            // The current field as a chip, without its editor.
            chips[0].active = true
            chips[0].highlighted = true
            const glow = itemNamed(chips[0], "practiceFieldGlow")
            verify(glow.visible)
            compare(glow.spread, 2.5)
            compare(glow.blur, 8)
            fuzzyCompare(glow.color.a, 0.24, 0.005)
            compare(itemNamed(chips[1], "practiceFieldGlow").visible, false)
            waitForRendering(line)
            const picture = grabImage(stage)
            const edge = chips[0].mapToItem(stage, chips[0].width, chips[0].height / 2)
            const outside = picture.pixel(Math.round(edge.x) + 2, Math.round(edge.y))
            const far = picture.pixel(Math.round(edge.x) + 40, 150)
            verify(outside !== far && outside.b > outside.r, "nothing glows outside the current field: " + outside)
        }

        // A field's label: the current field in the accent; a field with a
        // value in the text colour, highlighted or not; an empty highlighted
        // one in the accent; an empty one muted; bold only while
        // highlighted.
        function test_5e_aFieldsLabelColourAndWeight() {
            const rows = [
                {tag: "current, empty", active: true, highlighted: false, value: "", colour: Styles.primary},
                {tag: "current, with a value", active: true, highlighted: false, value: "120/80", colour: Styles.primary},
                {tag: "highlighted, with a value", active: false, highlighted: true, value: "120/80", colour: Styles.onSurface},
                {tag: "highlighted, empty", active: false, highlighted: true, value: "", colour: Styles.primary},
                {tag: "a value", active: false, highlighted: false, value: "80", colour: Styles.onSurface},
                {tag: "empty", active: false, highlighted: false, value: "", colour: Styles.secondaryText},
            ]
            const line = createTemporaryObject(formLineComponent, stage,
                                               {editable: false, segments: [{key: "heart_rate", value: "", active: false}]})
            let chip = null
            const walk = item => {
                if (item.objectName === "practiceFieldChip") chip = item
                for (let i = 0; i < item.children.length; ++i) walk(item.children[i])
            }
            walk(line)
            verify(chip !== null)
            const label = itemNamed(chip, "practiceFieldChipLabel")
            for (const row of rows) {
                chip.active = row.active
                chip.highlighted = row.highlighted
                chip.value = row.value
                verify(Qt.colorEqual(label.color, row.colour), row.tag + ": " + label.color)
                compare(label.font.weight, row.highlighted ? Font.DemiBold : Font.Normal, row.tag)
            }
        }

        // A coachmark goes against its anchor by the tour's placement rules:
        // the microphone step's bottom corner asks for the place above the
        // selector, which has no room, so it flips below with its caret
        // pointing up at the selector; the practice step goes beside its
        // field.
        function test_7d_theCardIsPlacedAgainstItsAnchorWithItsCaret() {
            const layer = showStep("welcome", 1, Qt.rect(840, 24, 140, 36))
            const card = checkCard(layer)
            tryVerify(() => card.visible, 5000)
            compare(card.y, 24 + 36 + 14)
            compare(card.x + card.width, 840 + 140)
            const caret = itemNamed(layer, "tourCaret")
            verify(caret.visible, "no caret is drawn")
            compare(caret.rotation, 0)
            compare(caret.y, card.y - 6)
            verify(caret.x + 6 >= 840 + 6 && caret.x + 6 <= 840 + 140 - 6, "the caret misses the anchor: " + caret.x)

            const beside = showStep("welcome", 3, null, {practiceText: "Patient reports a mild cough"})
            const besideCard = checkCard(beside)
            tryVerify(() => beside.view.anchorMeasured, 5000, "the practice field is measured")
            const field = beside.view.anchorRect
            tryCompare(besideCard, "x", field.x + field.width + 12)
            compare(besideCard.y, Math.max(16, Math.min(field.y, stage.height - 16 - besideCard.height)))
            verify(!itemNamed(beside, "tourCaret").visible, "a card beside its anchor has no caret")
        }

        // An offer card goes beside the macro list; with no list measured
        // it sits 16 from the left and 72 from the bottom.
        function test_7e_anOfferCardSitsAtTheBottomLeftUntilTheMacroListIsMeasured() {
            const layer = showStep("create_macro", 0, null)
            const card = itemNamed(layer, "tourModalCard")
            verify(card !== null, "the offer has no card")
            tryVerify(() => card.visible && card.height > 0, 5000)
            compare(card.x, 16)
            compare(card.y, stage.height - 72 - card.height)
        }

        // An offer is not dimmed behind: its white card stands off a white
        // page by its edge and its shadow, not as a box of the page.
        function test_7e_anOfferCardStandsOffTheUndimmedPage() {
            const layer = showStep("macro_placeholders", 0, null)
            const card = itemNamed(layer, "tourModalCard")
            tryVerify(() => card !== null && card.visible && card.height > 0, 5000)
            verify(!itemNamed(layer, "tourDimLayer").visible, "an offer dims nothing")
            tryVerify(() => card.opacity === 1, 5000, "the card faded in")
            waitForRendering(layer)
            const picture = grabImage(stage)
            const at = (x, y) => { const c = picture.pixel(Math.round(x), Math.round(y)); return c.r + c.g + c.b }
            const middle = card.y + card.height / 2
            const page = at(card.x + card.width + 40, middle)
            const inside = at(card.x + 12, middle)
            verify(at(card.x, middle) < inside - 0.1, "the card's edge is drawn: " + at(card.x, middle) + " by " + inside)
            verify(at(card.x + card.width / 2, card.y + card.height + 3) < page - 0.05,
                   "a shadow lies under the card: " + at(card.x + card.width / 2, card.y + card.height + 3) + " on " + page)
            save("placeholders_offer")
        }

        // A card squeezed into a short window keeps its buttons whole inside
        // the window: its body scrolls between the header row and them.
        function test_7f_aSqueezedCardKeepsItsButtonsWhole() {
            stage.height = 560
            const layer = showStep("welcome", 4, null, {earlierText: longEarlierText})
            layer.view.furthestStepIndex = 5
            const card = checkCard(layer)
            tryVerify(() => layer.view.anchorMeasured && card.visible, 5000, "the card shows")
            waitForRendering(layer)
            verify(card.height < card.implicitHeight, "the card is not squeezed: " + card.height + " of " + card.implicitHeight + " max " + card.maxHeight + " at " + card.y + " squeeze " + card.squeeze)
            for (const name of ["tourPreviousButton", "tourPrimaryButton", "tourCloseButton"]) {
                const button = itemNamed(card, name)
                verify(button !== null && button.visible, name)
                const box = button.mapToItem(stage, 0, 0, button.width, button.height)
                const inCard = button.mapToItem(card, 0, 0, button.width, button.height)
                verify(box.y >= 0 && box.y + box.height <= stage.height, name + " leaves the window: " + box.y)
                // Within the card's 16 margin, where nothing is cut off.
                verify(inCard.y >= 0 && inCard.y + inCard.height <= card.height - 16 + 0.5, name + " is cut: " + inCard.y)
            }
            save("welcome_macro_insert_squeezed")
            stage.height = 720
        }

        // The same layer going from the welcome card to the coachmarks and
        // back, as the tour does: each card is laid out within the window
        // (the placement's height limit reaches the coachmark, and only it).
        function test_7g_oneLayerThroughTheModalAndTheCoachmarks() {
            stage.height = 560
            const layer = showStep("welcome", 0, null, {earlierText: "Patient reports a mild cough."})
            tryVerify(() => itemNamed(layer, "tourModalCard") !== null && itemNamed(layer, "tourModalCard").visible, 5000)
            for (const index of [1, 4, 0, 4]) {
                layer.view.stepIndex = index
                layer.view.practiceRevealed = true
                layer.view.furthestStepIndex = 5
                if (index === 0) {
                    tryVerify(() => itemNamed(layer, "tourModalCard") !== null, 5000)
                    continue
                }
                const card = itemNamed(layer, "tourCoachmarkCard")
                tryVerify(() => card !== null && layer.view.anchorMeasured && card.visible, 5000, "no card at " + index)
                waitForRendering(layer)
                const box = card.mapToItem(stage, 0, 0, card.width, card.height)
                verify(box.y >= 0 && box.y + box.height <= stage.height + 0.5, "the card at " + index + " leaves the window")
            }
        }

        function test_8_aNarrowWindowKeepsSixteenOnEachSide() {
            stage.width = 300
            const layer = showStep("welcome", 1, Qt.rect(140, 24, 140, 36))
            compare(itemNamed(layer, "tourCoachmarkCard").width, 268)
            save("coachmark_narrow")
            stage.width = 1000
        }
    }
}

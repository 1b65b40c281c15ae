import QtQuick
import QtTest
import Ovelin.App

// The scratchpad panel on the overlay screen, fed as the desktop program
// feeds it: the pad opened by the flow state, its text pushed, the buttons'
// enabling and requests, the notices reported once, the resize handles,
// the editor's typing sent back, the formatting drawn over the editor, the
// text area's height, the see-through window under the pointer, and the
// compact form under a second flow.
// Pictures go to the build's artefacts as overlay_pad_*.png.
Item {
    id: stage

    width: 600
    height: 520

    TextMetrics { id: metrics }
    FontMetrics { id: lineMetrics }

    Component {
        id: screenComponent
        OverlayScreen {
            width: 600
            height: 520
        }
    }

    TestCase {
        id: testCase

        name: "ScratchpadPanel"
        when: windowShown

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found !== null)
                    return found
            }
            return null
        }
        function requestsNamed(method) {
            return overlayWorld.requests().filter(line => line.startsWith(method + " "))
        }
        function openPad(seen) {
            const model = overlayWorld.newScreen()
            const screen = createTemporaryObject(screenComponent, stage, { "model": model })
            verify(screen !== null)
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Scratchpad",
                                                "noFieldNoticeSeen": seen, "resizeHintSeen": seen })
            return screen
        }
        function push(text, start, end, revision) {
            overlayWorld.call("updateTranscript", { "text": text, "selectionStart": start, "selectionEnd": end,
                                                    "bufferRevision": revision })
        }
        function savePicture(item, name) {
            var saved = false
            item.grabToImage(result => {
                saved = result.saveToFile(fixture.artifactsDir + "/overlay_pad_" + name + ".png")
            })
            tryVerify(() => saved, 5000, "the picture " + name + " is saved")
        }
        // Inside its parent's bounds, with a size.
        function laidOutInside(item, outer) {
            const at = item.mapToItem(outer, 0, 0)
            return item.width > 0 && item.height > 0 && at.x >= 0 && at.y >= 0
                    && at.x + item.width <= outer.width + 0.5 && at.y + item.height <= outer.height + 0.5
        }

        function test_first_opening_shows_and_reports_each_notice_once() {
            let screen = openPad(false)
            let panel = screen.padPanel
            tryVerify(() => panel.visible, 5000, "the panel shows")
            verify(findNamed(panel, "resizeHint").visible)
            verify(findNamed(panel, "noFieldNotice").visible)
            push("Chest clear.", 12, 12, 1)
            overlayWorld.advance(0)
            compare(requestsNamed("scratchpadTipSeen"), [
                "scratchpadTipSeen {\"uiElementKey\": \"ovelin_dareduziv_scratchpad_no_field_notice_v1\"}",
                "scratchpadTipSeen {\"uiElementKey\": \"ovelin_dareduziv_scratchpad_resize_hint_v2\"}"])
            savePicture(screen, "full_notices")
            // Dismissed after the report: hidden, not sent again.
            mouseClick(findNamed(panel, "dismissNotice"))
            verify(!findNamed(panel, "noFieldNotice").visible)
            compare(requestsNamed("scratchpadTipSeen").length, 2)
            verify(laidOutInside(panel.card, screen))
            // The next opening shows neither.
            overlayWorld.call("setFlowState", { "flowState": "inactive", "headerLabel": "Scratchpad" })
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Scratchpad" })
            overlayWorld.advance(0)
            tryVerify(() => screen.padPanel !== null && screen.padPanel.visible, 5000, "the panel shows again")
            panel = screen.padPanel
            verify(!findNamed(panel, "resizeHint").visible)
            verify(!findNamed(panel, "noFieldNotice").visible)
            compare(requestsNamed("scratchpadTipSeen").length, 2)
        }

        function test_buttons_follow_the_text_and_send_their_requests() {
            const screen = openPad(true)
            const panel = screen.padPanel
            push("  \n ", 4, 4, 1)
            tryCompare(panel.editor, "text", "  \n ")
            const transfer = findNamed(panel, "transferButton")
            const remove = findNamed(panel, "deleteButton")
            verify(!transfer.enabled)
            verify(!remove.enabled)
            push("BP 120 over 80", 14, 14, 2)
            verify(transfer.enabled)
            compare(transfer.label, "Transfer text")
            savePicture(screen, "full")
            mouseClick(transfer)
            tryVerify(() => requestsNamed("scratchpadTransfer").length === 1, 5000, "the transfer is asked for")
            compare(requestsNamed("scratchpadTransfer"), ["scratchpadTransfer null"])
            verify(requestsNamed("releaseKeyboardFocus").length >= 1, "the keyboard goes back first")
            overlayWorld.call("setWarningMessage", { "message": "Formatting could not be kept",
                                                     "plainTextTransferAvailable": true })
            compare(transfer.label, "Transfer plain")
            mouseClick(transfer)
            tryVerify(() => requestsNamed("scratchpadTransfer").length === 2, 5000, "the plain transfer is asked for")
            compare(requestsNamed("scratchpadTransfer")[1], "scratchpadTransfer {\"withoutFormatting\": true}")
            mouseClick(remove)
            tryVerify(() => requestsNamed("scratchpadDelete").length === 1, 5000, "the delete is asked for")
            mouseClick(findNamed(panel, "closeButton"))
            tryVerify(() => requestsNamed("scratchpadClose").length === 1, 5000, "the close is asked for")
        }

        // Each control of the pad as a screen reader presses it: named, and
        // asking for what its click asks for; a disabled one asks nothing.
        function test_the_pads_controls_through_the_accessibility_layer_data() {
            return [
                { tag: "transfer", name: "transferButton", label: "Transfer text", request: "scratchpadTransfer" },
                { tag: "delete", name: "deleteButton", label: "Delete text", request: "scratchpadDelete" },
                { tag: "size", name: "sizeToggle", label: "Make scratchpad smaller", request: "setOverlaySize" },
                { tag: "close", name: "closeButton", label: "Close scratchpad", request: "scratchpadClose" },
                { tag: "notice", name: "dismissNotice", label: "Dismiss notice", shown: "noFieldNoticeShown" },
                { tag: "hint", name: "dismissResizeHint", label: "Dismiss resize hint", shown: "resizeHintShown" },
                { tag: "appearance", name: "scratchpad-appearance-glass", label: "Glass",
                  request: "scratchpadAppearanceChanged" },
                { tag: "anchor", name: "scratchpad-anchor-top", label: "Pin to the top", request: "setOverlayAnchor" }
            ]
        }
        function test_the_pads_controls_through_the_accessibility_layer(data) {
            const screen = openPad(false)
            const panel = screen.padPanel
            const control = findNamed(panel, data.name)
            verify(control !== null)
            compare(accessibility.name(control), data.label)
            compare(accessibility.role(control), Accessible.Button)
            push("BP 120 over 80", 14, 14, 1)
            tryVerify(() => panel.hasText, 5000)
            verify(accessibility.press(control))
            if (data.request !== undefined)
                tryVerify(() => requestsNamed(data.request).length === 1, 5000, data.request + " is asked for")
            else
                tryVerify(() => !panel[data.shown], 5000, "the notice goes")
        }
        // A refused request of the pad is one line naming the request; the
        // button's own request still follows the refused keyboard release.
        function test_a_refused_pad_request_is_one_line_data() {
            return [
                { tag: "transfer", name: "transferButton",
                  line: "[Lumora] scratchpadTransfer failed: [OverlayStateService] Transfer request failed: " },
                { tag: "delete", name: "deleteButton",
                  line: "[Lumora] scratchpadDelete failed: [OverlayStateService] Delete request failed: " },
                { tag: "close", name: "closeButton",
                  line: "[Lumora] scratchpadClose failed: [OverlayStateService] Close request failed: " },
                { tag: "tip seen", name: "",
                  line: "[Lumora] scratchpadTipSeen failed: [OverlayStateService] Tip seen request failed: " }
            ]
        }
        function test_a_refused_pad_request_is_one_line(data) {
            const screen = openPad(data.name !== "")
            const panel = screen.padPanel
            // The notices are reported on the first update after the pad
            // opens; a button is pressed on a pad with text.
            if (data.name === "")
                overlayWorld.failRequests(true)
            push("BP 120 over 80", 14, 14, 1)
            tryVerify(() => panel.hasText, 5000)
            // Pressed where it is drawn: the header's row is laid out.
            waitForRendering(screen)
            overlayWorld.failRequests(true)
            if (data.name !== "")
                mouseClick(findNamed(panel, data.name))
            overlayWorld.advance(0)
            const line = data.line + "refused: the test refuses it"
            tryVerify(() => overlayWorld.logLines().indexOf(line) >= 0, 5000,
                      overlayWorld.logLines().join("\n") + " / " + overlayWorld.requests().join("\n"))
            if (data.name !== "")
                verify(overlayWorld.logLines().indexOf(
                           "[Lumora] releaseKeyboardFocus failed: [OverlayStateService] Focus release failed: "
                           + "refused: the test refuses it") >= 0)
            overlayWorld.failRequests(false)
        }

        // Under the pointer an icon button shows its title as a tooltip on a
        // light highlight, and an enabled chip is highlighted with the hand
        // cursor; a disabled chip ignores the pointer.
        function test_buttons_under_the_pointer() {
            const screen = openPad(true)
            const panel = screen.padPanel
            push("BP 120 over 80", 14, 14, 1)
            tryVerify(() => panel.hasText, 5000)
            waitForRendering(screen)
            for (const [name, title] of [["closeButton", "Close scratchpad"], ["sizeToggle", "Make scratchpad smaller"],
                                         ["scratchpad-anchor-toggle", "Pin the scratchpad, or make it see-through"]]) {
                const button = findNamed(panel, name)
                mouseMove(button, button.width / 2, button.height / 2)
                const tip = findChild(button, "appToolTip")
                verify(tip !== null, name)
                tryVerify(() => tip.opened, 5000, name + " shows its tooltip")
                compare(tip.text, title)
                verify(findNamed(button, "hoverHighlight").visible, name)
            }
            const transfer = findNamed(panel, "transferButton")
            const pointerArea = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    if (item.children[i].cursorShape !== undefined)
                        return item.children[i]
                }
                return null
            }
            mouseMove(transfer, transfer.width / 2, transfer.height / 2)
            tryVerify(() => findNamed(transfer, "hoverHighlight").visible, 5000, "the chip is highlighted")
            compare(pointerArea(transfer).cursorShape, Qt.PointingHandCursor)
            push("", 0, 0, 2)
            tryVerify(() => !transfer.enabled, 5000)
            verify(!findNamed(transfer, "hoverHighlight").visible, "a disabled chip is not highlighted")
            compare(transfer.opacity, 0.35)
            mouseMove(screen, 1, 1)
        }

        function test_the_pin_menus_toggle_and_a_disabled_button_through_the_accessibility_layer() {
            const screen = openPad(true)
            const panel = screen.padPanel
            const toggle = findNamed(panel, "scratchpad-anchor-toggle")
            compare(accessibility.name(toggle), "Pin the scratchpad, or make it see-through")
            // It tells where the pad sits and how it looks, and whether its
            // menu is open.
            overlayWorld.placePad("topLeft", 0, 0)
            compare(accessibility.description(toggle), "Pinned to the top left, Solid appearance")
            overlayWorld.placePad("topLeft", 1, 0)
            compare(accessibility.description(toggle), "Not pinned, Solid appearance")
            verify(accessibility.states(toggle).indexOf("expandable") >= 0)
            verify(accessibility.press(toggle))
            verify(panel.picker.open)
            verify(accessibility.states(toggle).indexOf("expanded") >= 0, "the open menu is told")
            verify(accessibility.press(findNamed(panel.picker, "scratchpad-appearance-glass")))
            verify(!panel.picker.open)
            verify(accessibility.states(toggle).indexOf("expanded") < 0)
            tryCompare(screen.model, "padAppearance", "glass")
            compare(accessibility.description(toggle), "Not pinned, Glass appearance")
            // Pressed while the pad is empty, its Transfer asks nothing, not
            // even the keyboard's release a transfer asks for first.
            const transfer = findNamed(panel, "transferButton")
            verify(!transfer.enabled)
            accessibility.press(transfer)
            compare(requestsNamed("releaseKeyboardFocus"), [])
            compare(requestsNamed("scratchpadTransfer"), [])
        }

        function test_size_toggle_and_resize_handles() {
            const screen = openPad(true)
            const panel = screen.padPanel
            tryVerify(() => panel.visible, 5000, "the panel shows")
            tryVerify(() => laidOutInside(panel.card, screen), 5000, "the card is laid out on the screen")
            waitForRendering(screen)
            panel.windowHeight = 512
            compare(findNamed(panel, "sizeToggle").title, "Make scratchpad smaller")
            mouseClick(findNamed(panel, "sizeToggle"))
            panel.windowHeight = 511
            compare(findNamed(panel, "sizeToggle").title, "Make scratchpad larger")
            mouseClick(findNamed(panel, "sizeToggle"))
            const sizes = requestsNamed("setOverlaySize")
            compare(sizes.length, 2)
            verify(sizes[0].indexOf("\"width\": 520") > 0 && sizes[0].indexOf("\"height\": 384") > 0, sizes[0])
            verify(sizes[1].indexOf("\"width\": 840") > 0 && sizes[1].indexOf("\"height\": 640") > 0, sizes[1])
            const bottomRight = findNamed(panel, "scratchpad-resize-10")
            const left = findNamed(panel, "scratchpad-resize-1")
            compare(bottomRight.cursorShape, Qt.SizeFDiagCursor)
            compare(left.cursorShape, Qt.SizeHorCursor)
            compare(findNamed(panel, "scratchpad-resize-6").cursorShape, Qt.SizeBDiagCursor)
            compare(findNamed(panel, "scratchpad-resize-4").cursorShape, Qt.SizeVerCursor)
            mousePress(bottomRight, 7, 7)
            mouseRelease(bottomRight, 7, 7)
            mousePress(left, 4, 20)
            mouseRelease(left, 4, 20)
            const resizes = requestsNamed("startResize")
            compare(resizes.length, 2)
            verify(resizes[0].indexOf("\"edges\": 10") > 0, resizes[0])
            verify(resizes[1].indexOf("\"edges\": 1,") > 0, resizes[1])
            verify(laidOutInside(bottomRight, panel.card))
        }

        // The pad's card takes the whole width the window gives, larger or
        // smaller than the default, with its text area; the other cards
        // stay at most the default width.
        function test_the_pad_takes_the_whole_width_of_the_window() {
            const screen = openPad(true)
            const panel = screen.padPanel
            tryVerify(() => panel.visible, 5000, "the panel shows")
            overlayWorld.call("setWarningMessage", { "message": "Plain text only here",
                                                     "plainTextTransferAvailable": true })
            const warning = findNamed(screen, "overlayWarning")
            const usual = screen.cardWidth
            for (const wide of [840, 520, 600]) {
                screen.width = wide
                tryCompare(panel, "width", wide - 24)
                const editor = findNamed(panel, "padEditor")
                tryVerify(() => editor.width > wide - 24 - 64, 5000, "the text area is " + editor.width + " wide")
                verify(warning.width <= Math.min(wide - 24, usual) + 0.5, "the warning is " + warning.width + " wide")
            }
        }

        function test_the_card_is_edged_in_the_accent_gradient() {
            const screen = openPad(true)
            const panel = screen.padPanel
            tryVerify(() => panel.visible, 5000, "the panel shows")
            const card = findNamed(panel, "scratchpadCard")
            compare(card.border.width, 0, "no flat border under the gradient one")
            const edge = findNamed(card, "scratchpadCardBorder")
            verify(edge !== null, "the card has its gradient border")
            compare(edge.borderWidth, 1)
            compare(edge.radius, 16)
            compare(edge.width, card.width)
            compare(edge.height, card.height)
            const accent = ["#7a44ff", "#2670ff", "#00c8ff"]
            compare(edge.colors.length, accent.length)
            for (let i = 0; i < accent.length; ++i)
                verify(Qt.colorEqual(edge.colors[i], accent[i]), "colour " + i + " is " + edge.colors[i])
        }

        function test_typing_in_the_editor_is_sent_back_and_a_press_drags_nothing() {
            const screen = openPad(true)
            const panel = screen.padPanel
            push("BP", 2, 2, 5)
            tryCompare(panel.editor, "text", "BP")
            panel.editor.forceActiveFocus()
            tryVerify(() => panel.editor.activeFocus, 5000, "the editor takes the focus")
            tryVerify(() => requestsNamed("requestKeyboardFocus").length === 1, 5000, "the keyboard is asked for")
            panel.editor.cursorPosition = 2
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_1)
            overlayWorld.advance(30)
            compare(requestsNamed("scratchpadEdit"), [
                "scratchpadEdit {\"text\": \"BP 1\", \"selectionStart\": 4L, \"selectionEnd\": 4L, \"baseRevision\": 5L, \"baseText\": \"BP\"}"])
            // A 20 px press and move in the text selects, never drags.
            mousePress(panel.editor, 10, 20)
            mouseMove(panel.editor, 30, 20, -1, Qt.LeftButton)
            mouseRelease(panel.editor, 30, 20)
            compare(requestsNamed("startDrag"), [])
        }

        // A pad opened by a dictation is told to a screen reader by its
        // title.
        function test_the_pad_opening_is_told_to_a_screen_reader() {
            const model = overlayWorld.newScreen()
            const screen = createTemporaryObject(screenComponent, stage, { "model": model })
            accessibility.listen(findNamed(screen, "padAnnouncer"))
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Scratchpad",
                                                "noFieldNoticeSeen": true, "resizeHintSeen": true })
            tryVerify(() => screen.padPanel !== null && screen.padPanel.visible, 5000, "the panel shows")
            compare(accessibility.heard(), ["Scratchpad"])
        }

        // With the keyboard in the editor, Tab and Shift+Tab go to the
        // pad's buttons (no tab typed) and keep the system's keyboard in
        // the overlay; Enter presses the button that has it; Escape gives
        // the keyboard back.
        function test_the_keyboard_goes_round_the_pad_and_escape_gives_it_back() {
            const screen = openPad(true)
            const panel = screen.padPanel
            push("BP 120 over 80", 14, 14, 1)
            tryCompare(panel.editor, "text", "BP 120 over 80")
            panel.editor.forceActiveFocus()
            tryVerify(() => requestsNamed("requestKeyboardFocus").length === 1, 5000, "the keyboard is asked for")
            keyClick(Qt.Key_Escape)
            verify(!panel.editor.activeFocus)
            tryVerify(() => requestsNamed("releaseKeyboardFocus").length === 1, 5000, "Escape gave the keyboard back")

            panel.editor.forceActiveFocus()
            tryVerify(() => requestsNamed("requestKeyboardFocus").length === 2, 5000)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            const close = findNamed(panel, "closeButton")
            verify(close.activeFocus, "Shift+Tab went to the close button")
            keyClick(Qt.Key_Tab)
            verify(panel.editor.activeFocus, "Tab came back to the editor")
            keyClick(Qt.Key_Tab)
            verify(!panel.editor.activeFocus, "Tab left the editor")
            compare(panel.editor.text, "BP 120 over 80")
            findNamed(panel, "transferButton").forceActiveFocus(Qt.TabFocusReason)
            compare(requestsNamed("releaseKeyboardFocus").length, 1, "the keyboard stayed in the overlay")
            compare(requestsNamed("requestKeyboardFocus").length, 2)
            keyClick(Qt.Key_Return)
            tryVerify(() => requestsNamed("scratchpadTransfer").length === 1, 5000, "Enter pressed Transfer")
        }

        function test_pushed_formatting_is_drawn_over_the_plain_text() {
            const screen = openPad(true)
            const panel = screen.padPanel
            overlayWorld.call("updateTranscript", {
                "text": "BP high. Plan rest.", "selectionStart": 2, "selectionEnd": 2, "bufferRevision": 1,
                "formatRuns": [{ "start": 0, "end": 2, "style": 1 }, { "start": 9, "end": 13, "style": 6 }] })
            tryCompare(panel.editor, "text", "BP high. Plan rest.")
            tryVerify(() => panel.pad.styleAt(0) === 1, 5000, "BP is drawn bold")
            compare([panel.pad.styleAt(1), panel.pad.styleAt(2), panel.pad.styleAt(9), panel.pad.styleAt(12),
                     panel.pad.styleAt(13)], [1, 0, 6, 6, 0])
            savePicture(screen, "formatting")
            // A letter typed after the bold word is drawn bold and the runs
            // after it move with the text; the editor keeps plain text.
            panel.editor.forceActiveFocus()
            panel.editor.cursorPosition = 2
            keyClick(Qt.Key_S)
            compare(panel.editor.text, "BPs high. Plan rest.")
            compare([panel.pad.styleAt(2), panel.pad.styleAt(3), panel.pad.styleAt(10)], [1, 0, 6])
            overlayWorld.advance(30)
            compare(requestsNamed("scratchpadEdit").length, 1)
        }

        // The selection outlives the editor's focus and stays visible,
        // drawn white on blue by the pad's highlighter; with the focus back
        // the field draws it again.
        function test_an_unfocused_pad_keeps_its_selection_visible() {
            const screen = openPad(true)
            const panel = screen.padPanel
            push("Knee pain, left side", 0, 0, 1)
            tryCompare(panel.editor, "text", "Knee pain, left side")
            panel.editor.forceActiveFocus()
            panel.editor.select(5, 9)
            panel.editor.focus = false
            tryVerify(() => !panel.editor.activeFocus, 5000, "the editor keeps the focus")
            compare(panel.editor.selectedText, "pain")
            compare(panel.pad.styleAt(6), 1, "the selection is drawn bold")
            compare(panel.pad.styleAt(2), 0)
            // Some of the pixels across the selected word are the blue of
            // the highlight, none across the word before it.
            waitForRendering(screen)
            const picture = grabImage(screen)
            const blueAcross = (from, to) => {
                const left = panel.editor.positionToRectangle(from)
                const right = panel.editor.positionToRectangle(to)
                const a = panel.editor.mapToItem(screen, left.x, left.y + left.height / 2)
                const b = panel.editor.mapToItem(screen, right.x, right.y + right.height / 2)
                const y = Math.round(a.y)
                let blue = 0
                for (let x = Math.round(a.x) + 1; x < Math.round(b.x) - 1; ++x) {
                    if (picture.red(x, y) === 0x1A && picture.green(x, y) === 0x73 && picture.blue(x, y) === 0xE8)
                        ++blue
                }
                return blue
            }
            savePicture(screen, "unfocused_selection")
            verify(blueAcross(5, 9) > 4, "the selection is drawn on #1A73E8")
            compare(blueAcross(0, 4), 0)
            panel.editor.forceActiveFocus()
            tryVerify(() => panel.pad.styleAt(6) === 0, 5000, "the highlighter still draws the focused selection")
        }

        function test_the_text_area_grows_with_the_text_and_shrinks_after_a_pause() {
            const screen = openPad(true)
            const panel = screen.padPanel
            push("", 0, 0, 1)
            const empty = panel.textAreaHeight
            verify(empty > 16, "an empty pad has room for lines: " + empty)
            let text = ""
            for (let i = 0; i < 12; ++i)
                text += "Line " + i + " of the plan.\n"
            push(text, text.length, text.length, 2)
            tryCompare(panel.editor, "text", text)
            tryVerify(() => panel.textAreaHeight > empty, 5000, "the text area grows at once")
            const grown = panel.textAreaHeight
            push("Short.", 6, 6, 3)
            tryCompare(panel.editor, "text", "Short.")
            waitForRendering(screen)
            compare(panel.textAreaHeight, grown)
            overlayWorld.advance(499)
            compare(panel.textAreaHeight, grown)
            overlayWorld.advance(1)
            tryCompare(panel, "textAreaHeight", empty)
        }

        function test_the_pad_is_solid_under_the_pointer_but_while_an_appearance_is_previewed() {
            const screen = openPad(true)
            // The pointer away from the card, wherever an earlier case left it.
            mouseMove(screen, 2, 2)
            overlayWorld.call("setScratchpadAppearance", { "appearance": "glass" })
            const panel = screen.padPanel
            tryVerify(() => laidOutInside(panel.card, screen), 5000, "the card is laid out on the screen")
            tryVerify(() => requestsNamed("setOverlayOpacity").length === 1, 5000, "the pad turns see-through")
            compare(requestsNamed("setOverlayOpacity"), ["setOverlayOpacity {\"alpha\": 191}"])
            mouseMove(panel.card, 40, 22)
            tryVerify(() => requestsNamed("setOverlayOpacity").length === 2, 5000, "the pad turns solid under the pointer")
            compare(requestsNamed("setOverlayOpacity")[1], "setOverlayOpacity {\"alpha\": 255}")
            mouseClick(findNamed(panel.picker, "scratchpad-anchor-toggle"))
            mouseClick(findNamed(panel.picker, "scratchpad-appearance-light"))
            tryVerify(() => requestsNamed("setOverlayOpacity").length === 3, 5000, "the choice is shown at once")
            compare(requestsNamed("setOverlayOpacity")[2], "setOverlayOpacity {\"alpha\": 230}")
            overlayWorld.advance(1500)
            tryVerify(() => requestsNamed("setOverlayOpacity").length === 4, 5000, "solid again after the preview")
            compare(requestsNamed("setOverlayOpacity")[3], "setOverlayOpacity {\"alpha\": 255}")
        }

        function test_compact_text_area_takes_the_height_left() {
            const screen = openPad(true)
            screen.height = 300
            let text = ""
            for (let i = 0; i < 30; ++i)
                text += "Line " + i + " of the plan.\n"
            push(text, text.length, text.length, 1)
            const panel = screen.padPanel
            tryCompare(panel.editor, "text", text)
            tryVerify(() => laidOutInside(panel.card, screen), 5000, "the full card fits")
            const full = panel.textAreaHeight
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Edit" })
            tryVerify(() => panel.compact, 5000, "the panel turns compact")
            tryVerify(() => panel.textAreaHeight < full, 5000, "the compact text area gives up height")
            tryVerify(() => Math.abs(panel.card.height - panel.textAreaHeight - panel.compactChrome) < 0.01, 5000,
                      "the card holds the compact text area")
            tryVerify(() => laidOutInside(panel.card, screen), 5000, "the compact card fits under the second flow")
            savePicture(screen, "compact_short_window")
        }

        function test_compact_under_a_second_flow() {
            const screen = openPad(false)
            const panel = screen.padPanel
            push("Plan: rest.", 11, 11, 1)
            overlayWorld.call("setFlowState", { "flowState": "recording", "headerLabel": "Edit" })
            tryVerify(() => panel.compact, 5000, "the panel turns compact")
            verify(!findNamed(panel, "resizeHint").visible)
            verify(!findNamed(panel, "noFieldNotice").visible)
            savePicture(screen, "compact")
        }

        function test_picker_pins_and_tints_the_pad_and_closes_on_a_click_outside() {
            const screen = openPad(true)
            const panel = screen.padPanel
            tryVerify(() => laidOutInside(panel.card, screen), 5000, "the card is laid out on the screen")
            overlayWorld.placePad("topLeft", 0, 0)
            const picker = panel.picker
            const toggle = findNamed(picker, "scratchpad-anchor-toggle")
            mouseClick(toggle)
            verify(picker.menu.visible)
            // Each swatch shows its appearance as the pad window takes it:
            // solid hides the lines behind, glass shows them most.
            const sheet = name => findNamed(picker, "scratchpad-appearance-" + name + "-sheet").opacity
            compare(sheet("solid"), 1)
            verify(sheet("light") < 1 && sheet("glass") < sheet("light"), sheet("light") + " " + sheet("glass"))
            // Three dark grey lines of text under a white sheet with a thin
            // tinted border.
            const swatch = findNamed(picker, "scratchpad-appearance-glass-swatch")
            const lines = []
            const column = swatch.children[0]
            for (let i = 0; i < column.children.length; ++i) {
                if (column.children[i].objectName === "swatchLine")
                    lines.push(column.children[i])
            }
            compare(lines.map(line => line.width), [22, 26, 16])
            for (const line of lines) {
                compare(line.height, 2)
                compare(line.radius, 1)
                verify(Qt.colorEqual(line.color, Qt.rgba(77 / 255, 77 / 255, 77 / 255, 1)), String(line.color))
            }
            const glassSheet = findNamed(picker, "scratchpad-appearance-glass-sheet")
            compare(glassSheet.border.width, 1)
            verify(glassSheet.border.color.a > 0 && glassSheet.border.color.a < 1, "a tint of the accent")
            verify(findNamed(picker, "scratchpad-anchor-topLeft").selected)
            savePicture(screen, "picker_open")
            // Dragged one pixel away: no cell is selected.
            overlayWorld.placePad("topLeft", 1, 0)
            verify(!findNamed(picker, "scratchpad-anchor-topLeft").selected)
            mouseClick(findNamed(picker, "scratchpad-anchor-topLeft"))
            verify(!picker.menu.visible)
            compare(requestsNamed("setOverlayPopupOpen"), ["setOverlayPopupOpen {\"open\": true}",
                                                           "setOverlayPopupOpen {\"open\": false}"])
            compare(requestsNamed("setOverlayAnchor"), ["setOverlayAnchor {\"anchor\": \"topLeft\", \"view\": \"scratchpad\"}"])
            // The appearance already chosen is reported again.
            mouseClick(toggle)
            mouseClick(findNamed(picker, "scratchpad-appearance-solid"))
            mouseClick(toggle)
            mouseClick(findNamed(picker, "scratchpad-appearance-glass"))
            compare(requestsNamed("scratchpadAppearanceChanged"), [
                "scratchpadAppearanceChanged {\"appearance\": \"solid\"}",
                "scratchpadAppearanceChanged {\"appearance\": \"glass\"}"])
            compare(screen.model.padAppearance, "glass")
            // A click outside closes an open menu and says nothing when closed.
            mouseClick(toggle)
            overlayWorld.call("overlayClickedOutside", {})
            verify(!picker.menu.visible)
            overlayWorld.call("overlayClickedOutside", {})
            compare(requestsNamed("setOverlayPopupOpen").length, 8)
        }

        // The editor follows its caret in the pad's scroll area (the
        // TextArea's own, kept by the panel's ScrollView).
        // The pad in the window it first opens in (the pill's, 640 x 384 on
        // a 1600 px screen), larger (840 x 640) and smaller (520 x 384): the
        // text area takes the width the window gives, three lines and its
        // margins with a short text, and grows with a long one up to 120 px
        // plus what the window's height (less its 16 px margin) has beyond
        // 368. The resize hint is 80 px narrower than the panel, and the
        // window's shape holds the hint and the card as drawn, their corners
        // rounded off, nothing beside the hint or between the two.
        function test_the_pad_in_each_window_size_data() {
            return [{tag: "first_opened", width: 640, height: 384, ceiling: 120},
                    {tag: "larger", width: 840, height: 640, ceiling: 376},
                    {tag: "smaller", width: 520, height: 384, ceiling: 120}]
        }
        function test_the_pad_in_each_window_size(data) {
            const screen = openPad(false)
            screen.width = data.width
            screen.height = data.height
            const panel = screen.padPanel
            push("Chest clear.", 12, 12, 1)
            tryCompare(panel.editor, "text", "Chest clear.")
            tryVerify(() => laidOutInside(panel.card, screen), 5000, "the card is laid out on the screen")
            lineMetrics.font = panel.editor.font
            compare(panel.width, data.width - 24)
            compare(panel.editor.width, data.width - 24 - 32)
            for (const side of ["leftPadding", "rightPadding", "topPadding", "bottomPadding"])
                compare(panel.editor[side], 8, "the text area's margin, " + side)
            compare(panel.textAreaHeight, 3 * lineMetrics.height + 16, "three lines and the margins")
            const hint = findNamed(panel, "resizeHint")
            verify(hint.visible)
            compare(hint.width, panel.width - 80)
            const hintAt = hint.mapToItem(screen, 0, 0)
            compare(hintAt.x, 12 + 40)
            const cardAt = panel.card.mapToItem(screen, 0, 0)
            tryVerify(() => requestsNamed("setOverlayShape").length > 0, 5000, "the shape is reported")
            waitForRendering(screen)
            const shapes = requestsNamed("setOverlayShape")
            const boxes = JSON.parse(shapes[shapes.length - 1].slice("setOverlayShape ".length)).boxes
            const same = (b, x, y, w, h) => Math.abs(b.left - x) <= 1 && Math.abs(b.top - y) <= 1
                                            && Math.abs(b.width - w) <= 1 && Math.abs(b.height - h) <= 1
            verify(boxes.some(b => same(b, cardAt.x, cardAt.y, panel.card.width, panel.card.height) && b.radius === 16),
                   "the card's rounded box: " + JSON.stringify(boxes))
            verify(boxes.some(b => same(b, hintAt.x, hintAt.y, hint.width, hint.height) && b.radius === 8),
                   "the hint's rounded box: " + JSON.stringify(boxes))
            for (const b of boxes) {
                const across = b.top < cardAt.y && b.top + b.height > hintAt.y
                verify(!across || (b.left >= hintAt.x - 1 && b.left + b.width <= hintAt.x + hint.width + 1),
                       "a box beside the hint or over the gap below it: " + JSON.stringify(b))
            }
            savePicture(screen, "size_" + data.tag)

            let text = ""
            for (let i = 0; i < 30; ++i)
                text += "Line " + i + " of the plan.\n"
            push(text, text.length, text.length, 2)
            tryCompare(panel.editor, "text", text)
            tryCompare(panel, "textAreaHeight", data.ceiling)
            tryVerify(() => laidOutInside(panel.card, screen), 5000, "the grown card fits the window")
            savePicture(screen, "size_" + data.tag + "_long")
        }

        // The text is measured 50 px narrower than the panel: a last line
        // that fits the editor but not that width counts as two.
        function test_the_text_is_measured_fifty_pixels_narrower_than_the_panel() {
            const screen = openPad(true)
            const panel = screen.padPanel
            const last = "Chest clear, no wheeze."
            const text = "Plan\nRest\n" + last
            push(text, text.length, text.length, 1)
            tryCompare(panel.editor, "text", text)
            metrics.font = panel.editor.font
            metrics.text = last
            // The editor's text width (the panel less 48) one pixel wider
            // than the line, the measuring width one pixel narrower.
            screen.width = Math.ceil(metrics.advanceWidth) + 1 + 48 + 24
            tryCompare(panel, "width", screen.width - 24)
            lineMetrics.font = panel.editor.font
            compare(panel.editor.lineCount, 3)
            tryCompare(panel, "textAreaHeight", Math.ceil(4 * lineMetrics.height) + 16)
        }

        function test_a_pushed_update_brings_the_caret_into_view() {
            const screen = openPad(true)
            let text = ""
            for (let i = 0; i < 40; ++i)
                text += "Line " + i + " of the assessment.\n"
            push(text, text.length, text.length, 1)
            const panel = screen.padPanel
            tryCompare(panel.editor, "text", text)
            tryVerify(() => panel.editor.parent && panel.editor.parent.parent
                            && panel.editor.parent.parent.contentY > 0, 5000, "the pad scrolled to the caret")
            push(text, 0, 0, 2)
            tryVerify(() => panel.editor.parent.parent.contentY === 0, 5000, "the pad scrolled back to the start")
        }
    }
}

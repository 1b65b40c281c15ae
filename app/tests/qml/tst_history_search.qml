import QtQuick
import QtTest
import Ovelin.App

// The history search dialog opened from the history screen, at 800 and
// 1280 px: the hint, the hits with their marked snippets, "No matches in
// history", Enter with and without hits, Ctrl+F selecting the field's
// text, Escape, Enter while the pointer is over another hit, and a second
// opening starting afresh. Renders in the
// artifacts folder.
Item {
    id: stage
    width: 1280
    height: 900

    TestCase {
        name: "HistorySearch"
        when: windowShown

        Component {
            id: screenComponent
            HistoryScreen {}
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

        function openDialog(screen) {
            mouseClick(findNamed(screen, "historySearch"))
            const host = findNamed(screen, "searchHost")
            tryVerify(() => host.item !== null && host.item.popup.opened)
            return host.item.popup
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_search_data() {
            return [{tag: "800", width: 800}, {tag: "1280", width: 1280}]
        }
        function test_search(data) {
            stage.width = data.width
            const model = historyWorld.newScreen()
            const screen = createTemporaryObject(screenComponent, stage, {model: model, width: data.width, height: 800})
            tryVerify(() => historyWorld.asks() === 1)
            historyWorld.answer(6, 0, 6)
            tryCompare(screen, "body", "list")

            let dialog = openDialog(screen)
            compare(dialog.body, "hint")
            // The card is raised: a wide soft shadow lies under it.
            const shadow = findNamed(dialog.background, "searchWideShadow")
            verify(shadow !== null && shadow.visible)
            verify(shadow.blur >= 24 && shadow.offsetY > 0)
            tryVerify(() => dialog.field.activeFocus)
            waitForRendering(screen)
            grabImage(stage).save(historyWorld.artifactsDir + "/history_search_hint_" + data.tag + ".png")

            typeText("zzz")
            tryCompare(dialog, "body", "none")
            compare(findNamed(dialog.contentItem, "searchNoneText").text, "No matches in history")
            verify(!findNamed(dialog.contentItem, "searchOlder").visible)
            keyClick(Qt.Key_Return)
            verify(dialog.opened)
            grabImage(stage).save(historyWorld.artifactsDir + "/history_search_none_" + data.tag + ".png")

            // Ctrl+F selects the field's text; typing replaces it.
            keyClick(Qt.Key_F, Qt.ControlModifier)
            compare(dialog.field.selectedText, "zzz")
            typeText("KNEE")
            tryCompare(dialog, "body", "list")
            compare(dialog.model.hits.length, 2)
            tryVerify(() => findNamed(dialog.contentItem, "searchHit0") !== null)
            const first = findNamed(dialog.contentItem, "searchHit0")
            compare(first.marks.matchCount, 1)
            waitForRendering(screen)
            grabImage(stage).save(historyWorld.artifactsDir + "/history_search_hits_" + data.tag + ".png")
            // Enter opens the first hit, also while the pointer rests on
            // another one.
            const second = findNamed(dialog.contentItem, "searchHit1")
            verify(second !== null)
            mouseMove(second, second.width / 2, second.height / 2)
            tryVerify(() => Qt.colorEqual(second.color, "#F5F7FF"))
            keyClick(Qt.Key_Return)
            tryVerify(() => screen.model.search === null)
            compare(historyWorld.pushed(), ["/dareduziv-history/sessions/s1|KNEE"])

            // Opened again: an empty field and no hits; Escape gives none.
            dialog = openDialog(screen)
            compare(dialog.field.text, "")
            compare(dialog.body, "hint")
            keyClick(Qt.Key_Escape)
            tryVerify(() => screen.model.search === null)
            compare(historyWorld.pushed().length, 1)
            stage.width = 1280
        }

        // A snippet of more than four lines is cut at the fourth with an
        // ellipsis, its match still marked; a short one is shown whole.
        function test_a_long_snippet_is_cut_at_four_lines_with_an_ellipsis() {
            const model = historyWorld.newScreen()
            const screen = createTemporaryObject(screenComponent, stage, {model: model, width: 1280, height: 800})
            tryVerify(() => historyWorld.asks() === 1)
            historyWorld.answerTranscripts(["Plan:\n1. Rest.\n2. Ice.\n3. Knee brace.\n4. Review.\n5. Call.",
                                            "Right knee pain after a fall."])
            tryCompare(screen, "body", "list")
            const dialog = openDialog(screen)
            tryVerify(() => dialog.field.activeFocus)
            typeText("knee")
            tryVerify(() => findNamed(dialog.contentItem, "searchHit1") !== null)
            const hits = [findNamed(dialog.contentItem, "searchHit0"), findNamed(dialog.contentItem, "searchHit1")]
            const plan = hits.find(hit => hit.modelData.snippet.indexOf("Plan:") === 0)
            const fall = hits.find(hit => hit !== plan)
            verify(plan !== undefined, "the plan's hit")
            const cut = findNamed(plan, "hitSnippet")
            tryCompare(cut, "lineCount", 4)
            verify(cut.text.endsWith("\u2026"), cut.text)
            verify(plan.modelData.snippet.startsWith(cut.text.slice(0, -1)), cut.text)
            compare(plan.marks.matchCount, 1)
            const whole = findNamed(fall, "hitSnippet")
            compare(whole.text, fall.modelData.snippet)
            waitForRendering(screen)
            grabImage(stage).save(historyWorld.artifactsDir + "/history_search_cut_snippet.png")
            keyClick(Qt.Key_Escape)
            tryVerify(() => screen.model.search === null)
        }

        // A screen reader finds the dialog and its field by their names,
        // reads each hit's date and matching text, and opens a hit other
        // than the first with its Press.
        function test_a_screen_reader_reads_and_opens_a_hit() {
            const model = historyWorld.newScreen()
            const screen = createTemporaryObject(screenComponent, stage, {model: model, width: 1280, height: 800})
            tryVerify(() => historyWorld.asks() === 1)
            historyWorld.answer(6, 0, 6)
            tryCompare(screen, "body", "list")
            const dialog = openDialog(screen)
            const dialogItem = dialog.contentItem.parent
            compare(accessibility.role(dialogItem), Accessible.Dialog)
            compare(accessibility.name(dialogItem), "Search dictation history")
            compare(accessibility.name(dialog.field), "Search dictation history\u2026")
            tryVerify(() => dialog.field.activeFocus)
            typeText("knee")
            tryVerify(() => findNamed(dialog.contentItem, "searchHit1") !== null)
            const second = findNamed(dialog.contentItem, "searchHit1")
            compare(accessibility.role(second), Accessible.Button)
            compare(accessibility.name(second), second.modelData.title + " " + second.modelData.snippet)
            verify(second.modelData.snippet.indexOf("knee") >= 0, second.modelData.snippet)
            verify(accessibility.press(second), "it has a Press action")
            tryVerify(() => screen.model.search === null)
            compare(historyWorld.pushed(), ["/dareduziv-history/sessions/" + second.modelData.id + "|knee"])
        }

        // 33 matches: 30 shown, the rest once the list nears its end.
        function test_scrolling_to_the_end_asks_for_more_hits() {
            const model = historyWorld.newScreen()
            const screen = createTemporaryObject(screenComponent, stage, {model: model, width: 1280, height: 800})
            tryVerify(() => historyWorld.asks() === 1)
            historyWorld.answer(100, 0, 100)
            tryCompare(screen, "body", "list")
            const dialog = openDialog(screen)
            tryVerify(() => dialog.field.activeFocus)
            typeText("knee")
            tryCompare(dialog, "body", "list")
            tryVerify(() => dialog.model.hits.length === 30)
            const list = findNamed(dialog.contentItem, "searchResults")
            tryVerify(() => list.contentHeight > list.height)
            list.positionViewAtEnd()
            tryVerify(() => dialog.model.hits.length === 33)
            keyClick(Qt.Key_Escape)
            tryVerify(() => screen.model.search === null)
        }
    }
}

import QtQuick
import QtTest
import Ovelin.App

// The lists of the settings, history and system check pages as a keyboard
// and a screen reader meet them: Down and Up go from row to row of the
// macro library and of the history, the keyboard stays on the library's
// row its editor came from, the history search's hits are in the Tab order
// and each opens by Enter, the system check's result rows are in the Tab
// order and say whether they are open, and the dictionary keeps the
// keyboard on a row after a delete and says how many rows a search leaves.
Item {
    id: stage
    width: 1280
    height: 900

    Component {
        id: libraryComponent
        MacroLibraryScreen {}
    }
    Component {
        id: historyComponent
        HistoryScreen {}
    }
    Component {
        id: checkComponent
        SystemCheckPage {}
    }
    Component {
        id: dictionaryComponent
        PersonalDictionaryPage {}
    }

    TestCase {
        name: "ListsByTheKeyboard"
        when: windowShown

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            const kids = []
            for (let i = 0; i < item.children.length; ++i)
                kids.push(item.children[i])
            if (item.contentItem !== undefined && item.contentItem !== null && !kids.includes(item.contentItem))
                kids.push(item.contentItem)
            for (const kid of kids) {
                const found = findNamed(kid, name)
                if (found !== null)
                    return found
            }
            return null
        }
        function focused() { return stage.Window.activeFocusItem }
        // The object with the keyboard lies inside `item`.
        function keysIn(item) {
            for (let node = focused(); node !== null; node = node.parent) {
                if (node === item)
                    return true
            }
            return false
        }

        function test_down_and_up_go_from_row_to_row_of_the_macro_library() {
            macroWorld.newWorld(16)
            const screen = createTemporaryObject(libraryComponent, stage,
                                                 {screens: macroWorld.screens(), width: 1100, height: 900})
            tryVerify(() => macroWorld.settled() && screen.model !== null && !screen.model.loading, 5000)
            const rows = screen.model.rows
            verify(rows.length > 2)
            const areaOf = index => findNamed(screen, "macroRow-" + rows[index].id).keyTarget
            areaOf(0).forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            verify(areaOf(1).activeFocus, "Down went to the next row")
            // The row is read whole, its trigger first.
            compare(accessibility.name(focused()).indexOf(rows[1].trigger + ", "), 0)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Up)
            verify(areaOf(1).activeFocus, "Up went back")
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            verify(areaOf(0).activeFocus, "the first row kept the keyboard")

            // The editor opened from a row closed (its save drew the rows
            // anew): the keyboard is on that macro's row again.
            areaOf(2).forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(screen.openedId, String(rows[2].id))
            stage.forceActiveFocus()
            screen.editorClosed()
            verify(areaOf(2).activeFocus, "the keyboard came back to the macro's row")
        }

        function test_down_and_up_go_from_card_to_card_of_the_history() {
            const screen = createTemporaryObject(historyComponent, stage,
                                                 {model: historyWorld.newScreen(), width: 1280, height: 800})
            tryVerify(() => historyWorld.asks() === 1)
            historyWorld.answer(6, 0, 6)
            tryCompare(screen, "body", "list")
            const list = findNamed(screen, "historyList")
            const cards = []
            tryVerify(() => {
                cards.length = 0
                for (let i = 0; i < list.count; ++i) {
                    const holder = list.itemAtIndex(i)
                    if (holder !== null && holder.item !== null && holder.item.keyTarget !== undefined)
                        cards.push(holder.item)
                }
                return cards.length >= 3
            }, 5000)
            cards[0].keyTarget.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            verify(cards[1].keyTarget.activeFocus, "Down went to the next card")
            keyClick(Qt.Key_Down)
            verify(cards[2].keyTarget.activeFocus, "Down went past the day's header")
            keyClick(Qt.Key_Up)
            verify(cards[1].keyTarget.activeFocus, "Up went back")
        }

        // Tab goes from the field to the hits, Down to the next hit, and
        // Enter opens the hit that has the keyboard (not the first).
        function test_the_history_searchs_hits_are_reached_and_opened_by_the_keyboard() {
            const screen = createTemporaryObject(historyComponent, stage,
                                                 {model: historyWorld.newScreen(), width: 1280, height: 800})
            tryVerify(() => historyWorld.asks() === 1)
            historyWorld.answer(6, 0, 6)
            tryCompare(screen, "body", "list")
            mouseClick(findNamed(screen, "historySearch"))
            const host = findNamed(screen, "searchHost")
            tryVerify(() => host.item !== null && host.item.popup.opened)
            const dialog = host.item.popup
            tryVerify(() => dialog.field.activeFocus)
            for (const c of "knee")
                keyClick(c)
            tryVerify(() => findNamed(dialog.contentItem, "searchHit1") !== null, 5000)
            const first = findNamed(dialog.contentItem, "searchHit0")
            const second = findNamed(dialog.contentItem, "searchHit1")
            for (let i = 0; i < 4 && !first.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(first.activeFocus, "Tab reached the first hit")
            keyClick(Qt.Key_Down)
            verify(second.activeFocus, "Down went to the next hit")
            const chosen = second.modelData.id
            keyClick(Qt.Key_Return)
            tryVerify(() => screen.model.search === null)
            compare(historyWorld.pushed(), ["/dareduziv-history/sessions/" + chosen + "|knee"])
        }

        // A result row that opens is a button in the Tab order that tells
        // whether it is open; Space opens and closes it.
        function test_the_system_checks_result_rows_open_by_the_keyboard() {
            const page = createTemporaryObject(checkComponent, stage,
                                               {model: systemCheckWorld.newPage(false), width: 1280, height: 760})
            systemCheckWorld.failCheck("engine_connectable", "engine_not_running",
                                       "Corvane WebSocket is not reachable on localhost:8765")
            const run = findNamed(page, "checkSetup")
            mouseClick(run)
            tryVerify(() => systemCheckWorld.phase() === "complete", 5000)
            const row = findNamed(page, "resultRow(engine_connectable)")
            const line = row.toggle
            compare(accessibility.role(line), Accessible.Button)
            verify(accessibility.states(line).indexOf("expandable") >= 0)
            verify(accessibility.states(line).indexOf("expanded") < 0)
            run.forceActiveFocus(Qt.TabFocusReason)
            for (let i = 0; i < 40 && !line.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(line.activeFocus, "Tab reached the result row")
            keyClick(Qt.Key_Space)
            verify(findNamed(row, "resultDetails").visible)
            verify(accessibility.states(line).indexOf("expanded") >= 0)
            keyClick(Qt.Key_Return)
            verify(!findNamed(row, "resultDetails").visible)
            verify(accessibility.states(line).indexOf("expanded") < 0)
        }

        // After a delete the keyboard is on the row now at the deleted one's
        // place, the last one deleted it goes to the add form; a search is
        // told by how many rows it leaves, the card's count still the
        // dictionary's.
        function test_the_dictionary_keeps_the_keyboard_and_tells_a_searchs_count() {
            const entries = [
                {id: 1, heard: "doctor smith", correct: "Dr. Smith"},
                {id: 3, heard: "see tee", correct: "ct"},
                {id: 4, heard: "tylenal", correct: "Tylenol"},
            ]
            const page = createTemporaryObject(dictionaryComponent, stage,
                                               {model: dictionaryWorld.newPage(entries, ""), width: 1000, height: 1200})
            tryVerify(() => page.model.personalRows.length === 3, 5000)
            const count = findNamed(page, "personalCount")
            compare(count.text, "3 entries")

            accessibility.listen(findNamed(page, "dictionarySearchAnnouncer"))
            const search = findNamed(page, "personal-search-field")
            for (const query of ["see", "zzz", ""]) {
                search.text = query
                tryCompare(page, "toldQuery", query)
            }
            compare(accessibility.heard(), ["1 entry", "No entries match \"zzz\"", "3 entries"])
            compare(count.text, "3 entries")

            const firstRow = page.model.personalRows[0]
            const secondRow = page.model.personalRows[1]
            const holderOf = row => page.rowAnchors[row.firstId]
            dictionaryWorld.scriptRemove()
            findNamed(holderOf(firstRow), "delete-entry-" + firstRow.firstId).forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => page.confirmDialog.opened, 5000)
            mouseClick(findChild(page.confirmDialog.footer, "confirmYes"))
            tryVerify(() => page.model.personalRows.length === 2, 5000)
            tryVerify(() => holderOf(secondRow) !== undefined && keysIn(holderOf(secondRow)), 5000,
                      "the keyboard is on the row now at the deleted one's place")
            verify(focused().visible)
        }
    }
}

import QtQuick
import QtTest
import Ovelin.App

// The system check page at 900 and 1280 px (before a run, awaiting the
// note field, complete with a failed row open, the MEDITECH card waiting
// and detected), the account row that opens it, and the onboarding card's
// title row and status headers; renders in the artifacts folder.
Item {
    id: stage
    width: 1280
    height: 800

    TestCase {
        name: "SystemCheck"
        when: windowShown

        Component {
            id: pageComponent
            SystemCheckPage {}
        }
        Component {
            id: accountComponent
            AccountPage {}
        }
        Component {
            id: cardComponent
            Column {
                property var parts: null
                width: 420
                spacing: 12
                SystemCheckCardTitleRow {
                    width: parent.width
                    parts: parent.parts
                }
                Repeater {
                    model: parent.parts !== null ? parent.parts.headers : []
                    SystemCheckStatusHeader {
                        required property var modelData
                        width: 420
                        status: modelData
                    }
                }
            }
        }

        // A failed test leaves no model on a shell a later test drops.
        function cleanup() {
            shown = null
            systemCheckWorld.unregisterShell()
        }

        // One page at a time: the world of the one before goes with it.
        property var shown: null
        function open(width, noteField) {
            if (shown !== null) {
                shown.visible = false
                shown.model = null
                shown.destroy()
            }
            const model = systemCheckWorld.newPage(noteField)
            const page = createTemporaryObject(pageComponent, stage, {model: model, width: width, height: 760})
            verify(page !== null)
            shown = page
            return page
        }

        // A part as the window shows it; a page whole, at its content's
        // height, rendered apart from the window (which is shorter).
        function save(item, name) {
            const path = systemCheckWorld.artifactsDir + "/system_check_" + name + ".png"
            if (item.contentHeight === undefined) {
                waitForRendering(item)
                grabImage(item).save(path)
                return
            }
            const height = item.height
            item.height = item.contentHeight
            let saved = false
            verify(item.grabToImage(result => { saved = result.saveToFile(path) }))
            tryVerify(() => saved)
            item.height = height
        }

        // Scrolls the page to the control, then clicks it.
        function tap(page, item) {
            verify(item !== null)
            // Positioned once the page has been laid out.
            waitForRendering(page)
            const top = item.mapToItem(page, 0, 0).y
            if (top < 0 || top + item.height > page.height) {
                const wanted = page.contentY + top - 80
                page.contentY = Math.max(0, Math.min(wanted, page.contentHeight - page.height))
                waitForRendering(page)
            }
            const y = item.mapToItem(page, 0, 0).y
            verify(y >= 0 && y + item.height <= page.height, item.objectName + " out of sight at " + y)
            mouseClick(item)
        }

        // A mode card's look settles once selected.
        function settled(card) {
            tryVerify(() => Qt.colorEqual(card.background.color, "#E7EAFD"))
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

        // Every visible card of the page lies inside its width.
        function verifyFits(page) {
            waitForRendering(page)
            for (const name of ["resultCard", "stepOneCard", "setupSection", "meditechCard", "checksSection",
                                "runSection", "results"]) {
                const item = findNamed(page, name)
                if (item === null || !item.visible)
                    continue
                const box = item.mapToItem(page, 0, 0, item.width, item.height)
                verify(box.x >= 0 && box.x + box.width <= page.width, name + " overflows")
            }
        }

        function test_page_data() {
            return [{tag: "900", width: 900}, {tag: "1280", width: 1280}]
        }
        function test_page(data) {
            // Before a run: no result card, no results, setup can run.
            let page = open(data.width, false)
            verify(!findNamed(page, "resultCard").visible)
            verify(!findNamed(page, "results").visible)
            verify(!findNamed(page, "fieldSection").visible)
            verify(findNamed(page, "checkSetup").interactive)
            verify(findNamed(page, "modeConnect").selected)
            verifyFits(page)
            save(page, "before_run_" + data.tag)

            // A full check's setup step passed: the field step waits for
            // the note field.
            page = open(data.width, false)
            tap(page, findNamed(page, "modeFull"))
            settled(findNamed(page, "modeFull"))
            verify(findNamed(page, "groupChips").visible)
            // Chosen, it is marked as the step to come, never as done
            // before it ran.
            compare(findNamed(page, "stepTwoMark").kind, "current")
            verify(findNamed(page, "stepTwoMark").text !== "\ue86c", "the full check shows done before it ran")
            tap(page, findNamed(page, "checkSetup"))
            tryVerify(() => systemCheckWorld.phase() === "awaitingFocus")
            verify(findNamed(page, "fieldSection").visible)
            verify(findNamed(page, "testDictation").interactive)
            compare(findNamed(page, "targetStatus").text, "No note field selected yet")
            compare(findNamed(page, "verdictTitle").text, "Check incomplete")
            verifyFits(page)
            save(page, "awaiting_focus_" + data.tag)

            // The engine does not answer: not ready, its row opened.
            page = open(data.width, false)
            systemCheckWorld.failCheck("engine_connectable", "engine_not_running",
                                       "Corvane WebSocket is not reachable on localhost:8765")
            tap(page, findNamed(page, "checkSetup"))
            tryVerify(() => systemCheckWorld.phase() === "complete")
            compare(findNamed(page, "verdictTitle").text, "Not ready for dictation")
            compare(findNamed(page, "verdictSummary").text.indexOf("1 failed"), 0)
            const row = findNamed(page, "resultRow(engine_connectable)")
            verify(row !== null)
            verify(!findNamed(row, "resultDetails").visible)
            tap(page, findNamed(row, "resultRowToggle"))
            verify(findNamed(row, "resultDetails").visible)
            verify(findNamed(row, "resultRemedy").text !== "")
            compare(findNamed(row, "resultDetail").text, "Corvane WebSocket is not reachable on localhost:8765")
            tap(page, findNamed(page, "copyResults"))
            verify(systemCheckWorld.clipboardText().indexOf("engine_connectable") >= 0)
            verifyFits(page)
            save(page, "complete_failed_row_open_" + data.tag)

            // MEDITECH: the preparation card; the field step waits until
            // "Continue anyway" or a detected note field.
            page = open(data.width, true)
            tap(page, findNamed(page, "meditechChoice"))
            tryVerify(() => findNamed(page, "meditechCard").visible)
            verify(!findNamed(page, "meditechDetected").visible)
            tap(page, findNamed(page, "modeFull"))
            settled(findNamed(page, "modeFull"))
            tap(page, findNamed(page, "checkSetup"))
            tryVerify(() => systemCheckWorld.phase() === "awaitingFocus")
            verify(findNamed(page, "continueAnyway").visible)
            verify(!findNamed(page, "testDictation").interactive)
            verifyFits(page)
            save(page, "meditech_waiting_" + data.tag)
            systemCheckWorld.focusMeditechField()
            tryVerify(() => findNamed(page, "meditechDetected").visible)
            compare(findNamed(page, "targetStatus").text, "Meditech note field detected")
            verify(findNamed(page, "testDictation").interactive)
            verify(!findNamed(page, "continueAnyway").visible)
            save(page, "meditech_detected_" + data.tag)
        }

        // The two setup choices are radio buttons, one checked, each
        // described; a run's verdict is told to a screen reader as it
        // comes, with its summary.
        function test_choices_and_the_verdict_for_a_screen_reader() {
            const page = open(1280, false)
            const local = findNamed(page, "profileLocal")
            const citrix = findNamed(page, "profileCitrix")
            compare(accessibility.role(local), Accessible.RadioButton)
            compare(accessibility.role(citrix), Accessible.RadioButton)
            verify(accessibility.states(local).indexOf("checked") >= 0)
            verify(accessibility.states(citrix).indexOf("checked") < 0)
            compare(accessibility.description(citrix), citrix.description)
            verify(accessibility.press(citrix), "a choice has a Press action")
            tryVerify(() => accessibility.states(citrix).indexOf("checked") >= 0)

            accessibility.listen(findNamed(page, "verdictAnnouncer"))
            systemCheckWorld.failCheck("engine_connectable", "engine_not_running",
                                       "Corvane WebSocket is not reachable on localhost:8765")
            tap(page, findNamed(page, "checkSetup"))
            tryVerify(() => systemCheckWorld.phase() === "complete")
            tryVerify(() => findNamed(page, "verdictTitle").text === "Not ready for dictation")
            compare(accessibility.heard().slice(-1), ["Not ready for dictation"])
            compare(accessibility.description(findNamed(page, "verdictAnnouncer")), findNamed(page, "verdictSummary").text)
        }

        function test_account_row_opens_the_page() {
            const shell = fixture.newShell(true)
            shell.router.goTo("/account")
            systemCheckWorld.newPage(false)
            const account = createTemporaryObject(accountComponent, stage,
                                                  {router: shell.router, width: 900, height: 900})
            account.systemCheck = Qt.binding(() => shell.systemCheck)
            // The row is on the Setup tab.
            account.selectTab("setup")
            const row = findNamed(account, "systemCheckAccountRow")
            verify(row.visible)
            save(row, "account_row")
            mouseClick(findNamed(row, "runSystemCheck"))
            compare(shell.router.locationPath, "/account/diagnostics")
            // Until the signed-in user's check is there, the page's title.
            verify(findNamed(account, "systemCheckPage") === null)
            systemCheckWorld.registerWith(shell)
            tryVerify(() => findNamed(account, "systemCheckPage") !== null)
            verify(!row.visible)
            mouseClick(findNamed(account, "systemCheckBack"))
            compare(shell.router.locationPath, "/account")
            systemCheckWorld.unregisterShell()
            compare(shell.systemCheck, null)
        }

        function test_onboarding_headers_data() {
            return [{tag: "never", health: "never", failed: "", badge: "", titles: ["Not checked yet"]},
                    {tag: "running", health: "running", failed: "", badge: "", titles: ["Checking your setup..."]},
                    {tag: "healthy", health: "healthy", failed: "", badge: "", titles: ["Everything is working fine"]},
                    {tag: "one_issue", health: "done", failed: "engine_connectable:engine_not_running", badge: "",
                     titles: ["The speech engine isn't running"]},
                    {tag: "two_issues", health: "done",
                     failed: "network_connected:network_disconnected,vestrel_ws:vestrel_ws_unreachable",
                     badge: "2 issues",
                     titles: ["You're offline", "Can't connect to the speech service"]}]
        }
        function test_onboarding_headers(data) {
            const parts = systemCheckWorld.cardParts(data.health, data.failed)
            const card = createTemporaryObject(cardComponent, stage, {parts: parts})
            const badge = findNamed(card, "systemCheckIssueBadge")
            compare(badge.visible, data.badge !== "")
            compare(parts.badge, data.badge)
            compare(parts.headers.length, data.titles.length)
            for (let i = 0; i < data.titles.length; ++i)
                compare(parts.headers[i].title, data.titles[i])
            const kind = parts.headers[0].kind
            const header = findNamed(card, "systemCheckStatusHeader(" + kind + ")")
            verify(header !== null)
            compare(findNamed(header, "statusProgress").visible, data.health === "running")
            save(card, "onboarding_" + data.tag)
        }
    }
}

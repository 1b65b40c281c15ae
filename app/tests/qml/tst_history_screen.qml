import QtQuick
import QtTest
import Ovelin.App

// The history page's bodies at 800 and 1280 px: loading, error, empty, a
// week being sought, an empty range, and the list with its footer; the
// three tiles; renders in the artifacts folder.
Item {
    id: stage
    width: 1280
    height: 900

    TestCase {
        name: "HistoryScreen"
        when: windowShown

        Component {
            id: screenComponent
            HistoryScreen {}
        }
        // The page as the shell's frame shows it, in a route focus scope.
        Component {
            id: scopedComponent
            RouteFocusScope {
                property alias screen: page
                routeKey: "/dareduziv-history"
                HistoryScreen { id: page; anchors.fill: parent }
            }
        }

        function open(width) {
            const model = historyWorld.newScreen()
            const screen = createTemporaryObject(screenComponent, stage, {model: model, width: width, height: 800})
            verify(screen !== null)
            tryVerify(() => historyWorld.asks() === 1)
            return screen
        }

        function save(item, name) {
            waitForRendering(item)
            grabImage(item).save(historyWorld.artifactsDir + "/history_" + name + ".png")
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

        // Shown, the page's host holds the focus: its shortcuts work before
        // any click.
        function test_the_page_host_takes_the_focus_when_shown() {
            const model = historyWorld.newScreen()
            const scope = createTemporaryObject(scopedComponent, stage, {width: 1280, height: 800})
            scope.screen.model = model
            tryVerify(() => historyWorld.asks() === 1)
            tryVerify(() => scope.repairs >= 1, 5000)
            const host = findNamed(scope, "routeShortcutHost")
            verify(host !== null, "the history page has no page host")
            verify(host.activeFocus)
        }

        function test_bodies_data() {
            return [{tag: "800", width: 800}, {tag: "1280", width: 1280}]
        }
        function test_bodies(data) {
            let screen = open(data.width)
            compare(screen.body, "loading")
            save(screen, "screen_loading_" + data.tag)
            historyWorld.fail("Network error. Please check your connection.")
            tryCompare(screen, "body", "error")
            const error = findNamed(screen, "historyError")
            verify(error.visible)
            // The error icon, and "Retry" with its refresh icon.
            compare([error.glyph, error.button.label, error.button.leadingIcon], ["\ue000", "Retry", "\ue5d5"])
            save(screen, "screen_error_" + data.tag)

            screen = open(data.width)
            historyWorld.answer(0, 0, 0)
            tryCompare(screen, "body", "empty")
            save(screen, "screen_empty_" + data.tag)

            screen = open(data.width)
            historyWorld.answer(6, 0, 6)
            tryCompare(screen, "body", "list")
            verify(findNamed(screen, "historyTiles").visible)
            compare(screen.model.dictationsTile, "6")
            compare(screen.model.footerText, "End of history")
            verify(findNamed(screen, "sessionCard(s0)") !== null)
            // A day's header stands on a bottom border across the row.
            const header = findNamed(screen, "dayHeader")
            const border = findNamed(header, "dayHeaderBorder")
            verify(border.visible)
            compare([border.y + border.height, border.width, border.height], [header.height, header.width, 1])
            save(screen, "screen_list_end_" + data.tag)

            screen = open(data.width)
            historyWorld.answer(6, 1, 120)
            tryCompare(screen, "body", "list")
            compare(screen.model.dictationsTile, "6 of 120")
            compare(screen.model.wordsTile, "0 words")
            historyWorld.filterToAnOldWeek()
            tryCompare(screen, "body", "seeking")
            tryVerify(() => historyWorld.asks() === 2)
            save(screen, "screen_seeking_" + data.tag)
            historyWorld.answer(0, 0, 120)
            tryCompare(screen, "body", "emptyRange")
            // The search-off icon over "No dictations in this range".
            compare(findNamed(screen, "historyEmptyRange").glyph, "\uea76")
            compare(screen.model.footerText, "Loaded 6 of 120")
            save(screen, "screen_empty_range_" + data.tag)
        }
    }
}

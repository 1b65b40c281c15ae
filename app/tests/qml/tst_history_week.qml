import QtQuick
import QtTest
import Ovelin.App

// The week filter bar and the week picker at 800 and 1280 px: "All",
// "This week", the picker preselecting this week with "Next month"
// disabled, a week of an earlier month picked by a tap, Escape closing
// without a week, and "Clear". Renders in the artifacts folder.
Item {
    id: stage
    width: 1280
    height: 900

    TestCase {
        name: "HistoryWeek"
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

        function openPicker(screen) {
            mouseClick(findNamed(screen, "chipPickWeek"))
            const host = findNamed(screen, "weekPickerHost")
            tryVerify(() => host.item !== null && host.item.popup.opened)
            return host.item.popup
        }

        function test_bar_and_picker_data() {
            return [{tag: "800", width: 800}, {tag: "1280", width: 1280}]
        }
        function test_bar_and_picker(data) {
            const model = historyWorld.newScreen()
            const screen = createTemporaryObject(screenComponent, stage, {model: model, width: data.width, height: 800})
            tryVerify(() => historyWorld.asks() === 1)
            historyWorld.answer(6, 0, 6)
            tryCompare(screen, "body", "list")
            const bar = findNamed(screen, "historyWeekBar")
            verify(bar.visible)
            verify(findNamed(bar, "chipAll").selected)
            verify(!findNamed(bar, "chipClear").visible)
            mouseClick(findNamed(bar, "chipThisWeek"))
            tryVerify(() => findNamed(bar, "chipThisWeek").selected)
            verify(findNamed(bar, "chipClear").visible)
            compare(findNamed(bar, "chipPickWeek").label, "Pick a week")

            let popup = openPicker(screen)
            let picker = popup.contentItem
            compare(findNamed(picker, "selectedRange").text, "Mar 10\u201316")
            compare(findNamed(picker, "monthTitle").text, "March 2025")
            verify(!findNamed(picker, "nextMonth").buttonEnabled)
            verify(findNamed(picker, "pickerRow2").selected)
            verify(!findNamed(picker, "pickerRow3").rowEnabled)
            waitForRendering(screen)
            grabImage(stage).save(historyWorld.artifactsDir + "/history_week_picker_" + data.tag + ".png")
            // A day of a later week does nothing.
            mouseClick(findNamed(picker, "pickerDay(2025-03-20)"))
            compare(findNamed(picker, "selectedRange").text, "Mar 10\u201316")
            mouseClick(findNamed(picker, "previousMonth"))
            compare(findNamed(picker, "monthTitle").text, "February 2025")
            waitForItemPolished(findNamed(picker, "pickerGrid"))
            // A screen reader picks a day by its date, said in words, with
            // its Press.
            const day = findNamed(picker, "pickerDay(2025-02-12)")
            const dayArea = day.children[day.children.length - 1]
            compare(accessibility.name(dayArea), "Wednesday, February 12, 2025")
            verify(accessibility.press(dayArea), "it has a Press action")
            compare(findNamed(picker, "selectedRange").text, "Feb 10\u201316")
            waitForItemPolished(findNamed(picker, "pickerGrid"))
            mouseClick(findNamed(picker, "pickerDay(2025-02-05)"))
            compare(findNamed(picker, "selectedRange").text, "Feb 3\u20139")
            mouseClick(findNamed(picker, "pickerSelect"))
            tryVerify(() => screen.model.weekPicker === null)
            tryVerify(() => findNamed(bar, "chipPickWeek").selected)
            compare(findNamed(bar, "chipPickWeek").label, "Week of Feb 3\u20139")
            verify(!findNamed(bar, "chipThisWeek").selected)
            waitForRendering(screen)
            grabImage(screen).save(historyWorld.artifactsDir + "/history_week_picked_" + data.tag + ".png")

            // Escape: no week, the filter stays.
            popup = openPicker(screen)
            compare(findNamed(popup.contentItem, "selectedRange").text, "Feb 3\u20139")
            keyClick(Qt.Key_Escape)
            tryVerify(() => screen.model.weekPicker === null)
            compare(findNamed(bar, "chipPickWeek").label, "Week of Feb 3\u20139")

            mouseClick(findNamed(bar, "chipClear"))
            tryVerify(() => findNamed(bar, "chipAll").selected)
        }

        // A screen reader hears which filter is on (the chips are checkable
        // and the selected one checked), turns one on with its Press, and
        // finds the week picker as a dialog by its title.
        function test_a_screen_reader_hears_and_changes_the_filter() {
            const model = historyWorld.newScreen()
            const screen = createTemporaryObject(screenComponent, stage, {model: model, width: 1280, height: 800})
            tryVerify(() => historyWorld.asks() === 1)
            historyWorld.answer(6, 0, 6)
            tryCompare(screen, "body", "list")
            const bar = findNamed(screen, "historyWeekBar")
            const checkedChips = () => ["chipAll", "chipThisWeek", "chipLastWeek", "chipPickWeek"].filter(
                                         chip => accessibility.states(findNamed(bar, chip)).indexOf("checked") >= 0)
            for (const chip of ["chipAll", "chipThisWeek", "chipLastWeek", "chipPickWeek"])
                verify(accessibility.states(findNamed(bar, chip)).indexOf("checkable") >= 0, chip)
            compare(checkedChips(), ["chipAll"])
            verify(accessibility.press(findNamed(bar, "chipThisWeek")), "it has a Press action")
            tryCompare(findNamed(bar, "chipThisWeek"), "selected", true)
            compare(checkedChips(), ["chipThisWeek"])

            verify(accessibility.press(findNamed(bar, "chipPickWeek")))
            const host = findNamed(screen, "weekPickerHost")
            tryVerify(() => host.item !== null && host.item.popup.opened)
            const dialogItem = host.item.popup.contentItem.parent
            compare(accessibility.role(dialogItem), Accessible.Dialog)
            compare(accessibility.name(dialogItem), "Pick a week")
            keyClick(Qt.Key_Escape)
            tryVerify(() => screen.model.weekPicker === null)
            verify(accessibility.press(findNamed(bar, "chipAll")))
            tryCompare(findNamed(bar, "chipAll"), "selected", true)
            compare(checkedChips(), ["chipAll"])
        }
    }
}

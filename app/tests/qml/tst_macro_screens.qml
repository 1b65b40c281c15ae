import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// The macro screens rendered offscreen over their models on a scripted
// server: the library (16 macros, the status chips, the pager, the
// filters offered), the empty library, and the editor panel in which a
// dropdown placeholder is typed after "/", configured and saved. The
// renders are kept as artefacts.
Item {
    id: stage
    width: 1100
    height: 900

    TestCase {
        name: "MacroScreens"
        when: windowShown

        Component {
            id: libraryComponent
            MacroLibraryScreen {}
        }
        Component {
            id: panelComponent
            MacroEditorPanel {}
        }

        function save(item, name) {
            waitForRendering(item)
            grabImage(item).save(fixture.artifactsDir + "/" + name + ".png")
        }
        function openLibrary(count) {
            macroWorld.newWorld(count)
            const screen = createTemporaryObject(libraryComponent, stage,
                                                 {screens: macroWorld.screens(), width: 1100, height: 900})
            verify(screen !== null)
            tryVerify(() => macroWorld.settled() && !screen.model.loading, 5000)
            waitForRendering(screen)
            return screen
        }
        function labels(options) {
            return options.map(o => o.label)
        }

        function test_library_pages_chips_and_filters() {
            const screen = openLibrary(16)
            const model = screen.model
            compare(model.rows.length, 15)
            compare(model.recordsText, "16 records")
            compare(model.pageText, "Page 1/2")
            verify(findChild(screen, "nextPage").visible)
            verify(!findChild(screen, "previousPage").enabled)
            compare(labels(model.sourceOptions), ["All sources", "Orbisk", "Dareduziv", "External"])
            compare(labels(model.statusOptions), ["All statuses", "Trigger conflict", "Turned off"])
            const chips = model.rows.filter(r => r.statusLabel !== "")
            verify(chips.length > 0)
            tryVerify(() => findChild(screen, "macroRow-" + chips[0].id) !== null, 5000)
            save(screen, "macro_library")

            findChild(screen, "nextPage").clicked()
            compare(model.pageText, "Page 2/2")
            compare(model.rows.length, 1)

            model.setStatusFilter(1)
            compare(model.statusButtonText, "Status: Turned off")
            compare(model.page, 0, "a filter goes back to the first page")
            verify(model.rows.every(r => r.statusLabel === "Turned off"))
            save(screen, "macro_library_turned_off")
        }

        function test_library_without_macros() {
            const screen = openLibrary(0)
            compare(screen.model.emptyText, "No macros yet.")
            verify(findChild(screen, "macroListEmpty").visible)
            compare(labels(screen.model.statusOptions), ["All statuses"])
            save(screen, "macro_library_empty")
        }

        function test_editor_panel_dropdown_placeholder() {
            macroWorld.newWorld(3)
            const screens = macroWorld.screens()
            screens.ensureLoaded()
            tryVerify(() => macroWorld.settled(), 5000)
            const panel = createTemporaryObject(panelComponent, stage, {screens: screens})
            verify(panel !== null)
            panel.openFor("new")
            tryVerify(() => panel.opened, 5000)
            const form = panel.form
            compare(form.title, "New Macro")
            form.trigger = "Exam side"

            const area = findChild(panel.contentItem, "macroContent")
            verify(area !== null)
            area.forceActiveFocus()
            for (const c of "Exam: /")
                keyClick(c)
            tryVerify(() => form.slashOpen, 5000)
            for (const c of "dro")
                keyClick(c)
            compare(form.slashQuery, "dro")
            compare(form.paletteEntries.length, 1)
            const palette = findChild(panel.contentItem, "macroContentEditor").palette
            tryVerify(() => palette.opened, 5000)
            save(panel.contentItem, "macro_editor_palette")

            keyClick(Qt.Key_Return)
            tryVerify(() => form.placeholderDialog !== null, 5000)
            const dialog = form.placeholderDialog
            compare(dialog.typeName, "dropdown")
            verify(!dialog.canSave)
            dialog.optionText = "left"
            dialog.addOption()
            dialog.optionText = "right"
            dialog.addOption()
            save(panel.contentItem, "macro_placeholder_dialog")
            dialog.save()
            tryCompare(area, "text", "Exam: [left or right]")
            compare(form.placeholders.length, 1)
            compare(form.placeholders[0].start, 6)
            compare(form.placeholders[0].end, 21)
            save(panel.contentItem, "macro_editor_placeholder")

            form.save()
            tryVerify(() => macroWorld.settled() && !panel.opened, 5000)
            const created = JSON.parse(macroWorld.sent()[0])
            compare(created.text, "Exam: {{blank1}}")
            compare(JSON.stringify(created.placeholder_details),
                    '{"blank1":{"required":true,"type":"string","enum":["left","right"]}}')
            verify(macroWorld.toasts().indexOf("Macro created | Your macro was created successfully.") >= 0)
        }
    }
}

import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// The macro screens rendered offscreen over their models on a scripted
// server: the library (16 macros, the status chips, the pager, the
// filters offered), the empty library, and the editor panel in which a
// dropdown placeholder is typed after "/", configured and saved; a
// selection turned into a placeholder, a placeholder clicked to change
// and delete it, a paste that holds a placeholder's text, the palette
// opened only by a typed slash, the focus back after a placeholder broke,
// the source badge and the status banner, the shimmer while Format Macro
// runs, Make Static, the palette at the window's right edge; the
// shared-names card; a macro
// opened while a tour runs; the macro tours' spotlit steps finding their
// elements through the screens' tour anchors. The renders are kept as
// artefacts.
Item {
    id: stage
    width: 1100
    height: 900

    // Text of another macro, copied from outside the editor.
    TextEdit { id: elsewhere; visible: false; text: "Hip: left. Knee: left." }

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
        Component {
            id: duplicatesComponent
            DuplicateMacroNamesCard {}
        }
        Component {
            id: chipComponent
            MacroStatusChip {}
        }
        Component {
            id: homeCardComponent
            HomeMacrosCard {}
        }
        Component {
            id: formPageComponent
            MacroFormPage {}
        }
        Component {
            id: tourViewComponent
            TourLayerView {}
        }
        Component {
            id: tourLayerComponent
            OnboardingTourLayer {}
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
            // A screen reader finds a row by its trigger, which its name
            // begins with, and opens the macro with its Press.
            const macroRow = findChild(screen, "macroRow-" + chips[0].id)
            const rowArea = macroRow.children[macroRow.children.length - 1]
            compare(accessibility.role(rowArea), Accessible.Button)
            compare(accessibility.name(rowArea).indexOf(chips[0].trigger + ", "), 0)
            // Its search field is named by its hint, its only label.
            compare(accessibility.name(findChild(screen, "macroSearch")), "Search macros")

            findChild(screen, "nextPage").clicked()
            compare(model.pageText, "Page 2/2")
            compare(model.rows.length, 1)

            model.setStatusFilter(1)
            compare(model.statusButtonText, "Status: Turned off")
            compare(model.page, 0, "a filter goes back to the first page")
            verify(model.rows.every(r => r.statusLabel === "Turned off"))
            save(screen, "macro_library_turned_off")
        }

        // The search field's magnifier, the add mark of "Create Macro" and
        // the filters' arrows are icons of the icon font; in a filter's menu
        // every entry keeps the mark's place, the current one showing it.
        function test_library_icons_and_filter_marks() {
            const screen = openLibrary(16)
            const icon = findChild(screen, "macroSearchIcon")
            compare(icon.text, "\ue8b6")
            compare(icon.font.family, Styles.iconFont)
            verify(fixture.drawsEveryGlyph(icon.font, icon.text))
            const create = findChild(screen, "createMacro")
            compare(create.leadingIcon, "\ue145")
            const addIcon = findChild(create, "content").children[0]
            verify(addIcon.visible)
            verify(fixture.drawsEveryGlyph(addIcon.font, addIcon.text))

            const filter = findChild(screen, "filter-Source")
            const arrow = findChild(filter, "filterArrow")
            compare(arrow.text, "\ue5c5")
            verify(fixture.drawsEveryGlyph(arrow.font, arrow.text))
            compare(accessibility.name(filter), "Source: All")
            const menu = findChild(filter, "filter-Source-menu")
            filter.clicked()
            tryVerify(() => menu.opened, 5000)
            screen.model.setSourceFilter(1)
            const marks = []
            for (let i = 0; i < menu.count; ++i) {
                const entry = menu.itemAt(i)
                const mark = findChild(entry, "optionMark")
                const label = findChild(entry, "optionLabel")
                compare(label.text, accessibility.name(entry), "the entry reads its label alone")
                compare(mark.text, "\ue5ca")
                verify(fixture.drawsEveryGlyph(mark.font, mark.text))
                marks.push(Qt.colorEqual(mark.color, "transparent") ? "" : label.text)
                compare(mark.x, findChild(menu.itemAt(0), "optionMark").x)
                compare(label.x, findChild(menu.itemAt(0), "optionLabel").x, "every label starts at one place")
            }
            compare(marks, ["", "", "Dareduziv", ""])
            menu.close()
        }

        // Over the bus the sort heads say their column and how it is
        // sorted, the pager's arrows what they turn to, a status chip why
        // the macro is off; the rows' chevrons and the search icon are
        // drawings, not read.
        function test_library_heads_pager_and_chips_for_a_screen_reader() {
            const screen = openLibrary(16)
            const model = screen.model
            const trigger = findChild(screen, "sort-trigger")
            const source = findChild(screen, "sort-source")
            compare(accessibility.name(trigger), "Audio Trigger")
            compare(accessibility.description(trigger), "Sorted ascending")
            compare(accessibility.name(source), "Source")
            compare(accessibility.description(source), "")
            trigger.clicked()
            compare(accessibility.description(trigger), "Sorted descending")
            source.clicked()
            compare(accessibility.description(trigger), "")
            compare(accessibility.description(source), "Sorted ascending")
            compare(accessibility.name(findChild(screen, "previousPage")), "Previous page")
            compare(accessibility.name(findChild(screen, "nextPage")), "Next page")

            // A row is read whole by its control: the trigger, the content,
            // the source and the status, what the status means as its
            // description; none of its texts is read again on its own.
            const off = model.rows.filter(r => r.statusLabel !== "")[0]
            tryVerify(() => findChild(screen, "macroRow-" + off.id) !== null, 5000)
            const macroRow = findChild(screen, "macroRow-" + off.id)
            verify(off.statusExplanation !== "")
            compare(accessibility.name(macroRow.keyTarget),
                    [off.trigger, off.content, off.source, off.statusLabel].filter(p => p !== "").join(", "))
            compare(accessibility.description(macroRow.keyTarget), off.statusExplanation)
            const said = []
            const walk = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child.text !== undefined && child.font !== undefined && child.visible
                            && accessibility.states(child).indexOf("invisible") < 0)
                        said.push(accessibility.name(child))
                    walk(child)
                }
            }
            walk(macroRow)
            compare(said, [], "a row's texts are read on their own")
            walk(findChild(screen, "macroSearch"))
            verify(said.indexOf("\u203A") < 0, "the chevron is read: " + JSON.stringify(said))
            verify(said.indexOf("\ue8b6") < 0, "the search icon is read: " + JSON.stringify(said))
        }

        // Every character a status chip shows has a glyph in its font, its
        // icon included.
        function test_status_chips_draw_every_glyph_data() {
            return [{tag: "turned off", conflict: false, label: "Turned off"},
                    {tag: "conflict", conflict: true, label: "Trigger conflict"}]
        }
        function test_status_chips_draw_every_glyph(data) {
            const chip = createTemporaryObject(chipComponent, stage, {label: data.label, conflict: data.conflict})
            verify(chip !== null)
            const texts = []
            const walk = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child.text !== undefined && child.font !== undefined)
                        texts.push(child)
                    walk(child)
                }
            }
            walk(chip)
            verify(texts.length >= 2)
            for (const t of texts)
                verify(fixture.drawsEveryGlyph(t.font, t.text), JSON.stringify(t.text) + " in " + t.font.family)
        }

        function test_library_without_macros() {
            const screen = openLibrary(0)
            compare(screen.model.emptyText, "No macros yet.")
            verify(findChild(screen, "macroListEmpty").visible)
            compare(labels(screen.model.statusOptions), ["All statuses"])
            save(screen, "macro_library_empty")
        }

        // Without macros the home card's guided setup shows its folder
        // picture at 48 x 48 above the introduction.
        function test_the_home_cards_guided_setup() {
            macroWorld.newWorld(0)
            const card = createTemporaryObject(homeCardComponent, stage, {screens: macroWorld.screens(), width: 360})
            verify(card !== null)
            tryVerify(() => macroWorld.settled() && !card.model.loading, 5000)
            verify(!findChild(card, "homeMacrosLoading").visible)
            const setup = findChild(card, "homeMacrosGuidedSetup")
            verify(setup.visible)
            // "Manage" with a chevron pointing right, an icon beside the word.
            const manage = findChild(card, "manageMacros")
            compare(findChild(manage, "label").text, "Manage")
            const chevron = findChild(manage, "content").children[2]
            verify(chevron.visible)
            compare(chevron.text, "\ue5cc")
            verify(fixture.drawsEveryGlyph(chevron.font, chevron.text))
            const picture = findChild(card, "homeMacrosFolderImage")
            tryCompare(picture, "status", Image.Ready)
            compare(picture.width, 48)
            compare(picture.height, 48)
            save(card, "home_macros_card_guided_setup")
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
            // A screen reader finds the panel as a dialog by its title.
            compare(accessibility.role(panel.contentItem.parent), Accessible.Dialog)
            compare(accessibility.name(panel.contentItem.parent), "New Macro")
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
            // The dialog opens on its option field: each option typed there
            // and Enter adds it.
            const optionField = findChild(panel.contentItem, "placeholderOption")
            verify(optionField !== null)
            tryVerify(() => optionField.activeFocus, 5000)
            type("left")
            keyClick(Qt.Key_Return)
            type("right")
            keyClick(Qt.Key_Return)
            compare(dialog.options, ["left", "right"])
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

        // The drawer takes the keyboard on its audio trigger; its two
        // fields are named by their labels and written through their
        // editable text; Tab goes on from the content (no tab typed);
        // Escape closes it as its close button does.
        function test_the_macro_drawer_by_keyboard_and_screen_reader() {
            macroWorld.newWorld(3)
            const screens = macroWorld.screens()
            screens.ensureLoaded()
            tryVerify(() => macroWorld.settled(), 5000)
            const panel = createTemporaryObject(panelComponent, stage, {screens: screens})
            panel.openFor("new")
            tryVerify(() => panel.opened, 5000)
            const trigger = findChild(panel.contentItem, "macroTrigger")
            tryVerify(() => trigger.activeFocus, 5000, "the audio trigger takes the keyboard")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !panel.visible, 5000, "Escape closed the drawer")

            panel.openFor("new")
            tryVerify(() => panel.opened, 5000)
            const area = findChild(panel.contentItem, "macroContent")
            compare(accessibility.name(trigger), "Audio Trigger")
            compare(accessibility.name(area), "Macro Content")
            verify(accessibility.write(trigger, "Exam knee"))
            verify(accessibility.write(area, "Knee stable."))
            compare(panel.form.trigger, "Exam knee")
            compare(area.text, "Knee stable.")
            // "Learn more" is a link: pressed over the bus or by Enter, it
            // opens the help page.
            const learnMore = findChild(panel.contentItem, "macroLearnMore")
            compare(accessibility.role(learnMore), Accessible.Link)
            verify(accessibility.press(learnMore))
            learnMore.forceActiveFocus(Qt.TabFocusReason)
            verify(learnMore.activeFocusOnTab)
            keyClick(Qt.Key_Return)
            compare(macroWorld.launched(), ["https://docs.example.org/ovelin-dareduziv/macros",
                                            "https://docs.example.org/ovelin-dareduziv/macros"])
            // Format Macro is read with what its bubble explains.
            compare(accessibility.description(findChild(panel.contentItem, "formatMacro")),
                    "Auto-detect and highlight fillable placeholders.")
            area.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(!area.activeFocus, "Tab left the content")
            compare(area.text, "Knee stable.")
            verify(panel.contentItem.parent.activeFocus || panel.contentItem.activeFocus, "the keyboard stayed in the drawer")
        }

        // A row of the library and of the home card opens its macro by
        // Enter once Tab reaches it.
        function test_macro_rows_open_by_the_keyboard() {
            const screen = openLibrary(16)
            const opened = []
            screen.openEditor.connect(routeId => opened.push(routeId))
            const row = screen.model.rows[0]
            tryVerify(() => findChild(screen, "macroRow-" + row.id) !== null, 5000)
            const macroRow = findChild(screen, "macroRow-" + row.id)
            const rowArea = macroRow.children[macroRow.children.length - 1]
            verify(rowArea.activeFocusOnTab)
            rowArea.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => opened.length === 1, 5000, "Enter opened the macro")
            compare(opened[0], String(row.id))

            const card = createTemporaryObject(homeCardComponent, stage, {screens: macroWorld.screens(), width: 360})
            tryVerify(() => !card.model.loading && card.model.rows.length > 0, 5000)
            const chosen = []
            card.openMacro.connect(routeId => chosen.push(routeId))
            const first = card.model.rows[0]
            const homeRow = findChild(card, "homeMacro-" + first.id)
            verify(homeRow.activeFocusOnTab)
            homeRow.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(chosen, [String(first.id)])
        }

        // The panel over a world of three macros, open on a new macro, its
        // content field focused.
        function openNewMacro() {
            macroWorld.newWorld(3)
            const screens = macroWorld.screens()
            screens.ensureLoaded()
            tryVerify(() => macroWorld.settled(), 5000)
            const panel = createTemporaryObject(panelComponent, stage, {screens: screens})
            verify(panel !== null)
            panel.openFor("new")
            tryVerify(() => panel.opened, 5000)
            const editor = findChild(panel.contentItem, "macroContentEditor")
            const area = findChild(panel.contentItem, "macroContent")
            verify(editor !== null && area !== null)
            area.forceActiveFocus()
            return {panel: panel, form: panel.form, editor: editor, area: area}
        }
        function type(text) {
            for (const c of text)
                keyClick(c)
        }

        QtObject {
            id: navigationKeys
            property string nextFieldCombo: "Ctrl + ]"
            property string previousFieldCombo: "Ctrl + ["
        }
        QtObject {
            id: helpRouter
            property string went: ""
            function goTo(location) { went = location }
        }

        // The help under the content: its text, the example line with its
        // placeholders marked, and the navigation keys of the hotkey
        // settings with the link that changes them.
        function test_the_placeholder_help_card() {
            macroWorld.newWorld(3)
            const screens = macroWorld.screens()
            screens.ensureLoaded()
            tryVerify(() => macroWorld.settled(), 5000)
            const panel = createTemporaryObject(panelComponent, stage,
                                                {screens: screens, hotkeySettings: navigationKeys, router: helpRouter})
            verify(panel !== null)
            panel.openFor("new")
            tryVerify(() => panel.opened, 5000)
            const card = findChild(panel.contentItem, "placeholderHelpCard")
            verify(card !== null)
            compare(findChild(card, "helpTitle").text, "Using Placeholders")
            compare(findChild(card, "helpText").text,
                    "Type / to insert a placeholder (text, dropdown, or number). Select text and choose a type to "
                    + "convert it into a placeholder. Click on a green placeholder to edit its settings.")
            const example = findChild(card, "helpExample")
            verify(example.text.indexOf("Patient is a ") >= 0)
            verify(example.text.indexOf("<u><font color=\"#479e4c\">55</font></u>") >= 0, example.text)
            verify(example.text.indexOf("<u><font color=\"#479e4c\">[male or female]</font></u>") >= 0, example.text)
            const hint = findChild(card, "hintText")
            verify(hint !== null && hint.visible)
            compare(hint.text, "While dictating, press <b>Ctrl + ]</b> to jump to the next placeholder and "
                    + "<b>Ctrl + [</b> to go back.")
            mouseClick(findChild(card, "changeKeysLink"))
            compare(helpRouter.went, "/settings/dareduziv")
            save(panel.contentItem, "macro_editor_help_card")
        }

        function test_a_selection_becomes_a_placeholder() {
            const e = openNewMacro()
            type("Exam: left knee")
            e.area.select(6, 10)
            tryVerify(() => e.form.selectionOpen, 5000)
            verify(!e.form.slashOpen)
            compare(e.form.paletteAnchorIndex, 6)
            compare(e.form.paletteEntries.length, 3, "the whole palette, no query")
            tryVerify(() => e.editor.palette.opened, 5000)
            const caret = e.area.positionToRectangle(6)
            const origin = e.editor.mapToItem(null, 0, 0)
            compare(e.editor.palette.x, origin.x + 12 + caret.x - e.area.leftPadding, "at the selection's start")
            save(e.panel.contentItem, "macro_editor_selection_palette")

            keyClick(Qt.Key_Return)
            tryVerify(() => e.form.placeholderDialog !== null, 5000)
            compare(e.form.placeholderDialog.typeName, "text")
            compare(e.form.placeholderDialog.defaultValue, "left", "the selected text is the default")
            e.form.placeholderDialog.save()
            tryCompare(e.form.placeholders, "length", 1)
            compare(e.area.text, "Exam: left knee")
            compare(e.form.placeholders[0].start, 6)
            compare(e.form.placeholders[0].end, 10)

            // A selection over the placeholder offers nothing.
            e.area.select(4, 8)
            verify(!e.form.selectionOpen)
            e.area.select(0, 0)
            e.area.select(0, 2)
            tryVerify(() => e.form.selectionOpen, 5000)
            keyClick(Qt.Key_Escape)
            verify(!e.form.selectionOpen)
            compare(e.area.selectedText, "Ex", "Escape is the palette's, not the field's")
        }

        function test_a_clicked_placeholder_is_changed_then_deleted() {
            const e = openNewMacro()
            type("Exam: left knee")
            e.area.select(6, 10)
            tryVerify(() => e.form.selectionOpen, 5000)
            keyClick(Qt.Key_Return)
            tryVerify(() => e.form.placeholderDialog !== null, 5000)
            e.form.placeholderDialog.save()
            tryCompare(e.form.placeholders, "length", 1)
            e.area.cursorPosition = e.area.length

            let hit = null
            tryVerify(() => (hit = findChild(e.area, "placeholderHit-blank1")) !== null, 5000)
            const start = e.area.positionToRectangle(6)
            compare(hit.x, start.x, "over the display text's line box")
            mouseClick(hit)
            tryVerify(() => e.form.placeholderDialog !== null, 5000)
            const dialog = e.form.placeholderDialog
            verify(dialog.editing)
            compare(dialog.defaultValue, "left")
            save(e.panel.contentItem, "macro_editor_edit_placeholder")
            dialog.defaultValue = "right"
            dialog.save()
            tryCompare(e.area, "text", "Exam: right knee")
            compare(e.form.placeholders[0].end, 11)

            tryVerify(() => (hit = findChild(e.area, "placeholderHit-blank1")) !== null
                      && hit.width > 0, 5000)
            mouseClick(hit)
            tryVerify(() => e.form.placeholderDialog !== null, 5000)
            e.form.placeholderDialog.remove()
            tryCompare(e.form.placeholders, "length", 0)
            compare(e.area.text, "Exam: right knee", "its text stays, plain")
            tryVerify(() => findChild(e.area, "placeholderHit-blank1") === null, 5000)
        }

        // The selected "left" of "Side: left" made a text placeholder.
        function openWithALeftPlaceholder() {
            const e = openNewMacro()
            type("Side: left")
            e.area.select(6, 10)
            tryVerify(() => e.form.selectionOpen, 5000)
            keyClick(Qt.Key_Return)
            tryVerify(() => e.form.placeholderDialog !== null, 5000)
            e.form.placeholderDialog.save()
            tryCompare(e.form.placeholders, "length", 1)
            return e
        }

        // A placeholder by the keyboard: Enter with the caret inside it opens
        // its dialog and types nothing (a line break there would split its
        // text and leave it plain); at either end Enter is a line break and
        // the placeholder moves with it. A screen reader presses it as a
        // button named by its text.
        function test_enter_inside_a_placeholder_opens_its_dialog() {
            const e = openWithALeftPlaceholder()
            e.area.forceActiveFocus()
            e.area.cursorPosition = 8
            keyClick(Qt.Key_Return)
            tryVerify(() => e.form.placeholderDialog !== null, 5000, "Enter did not open the placeholder's dialog")
            verify(e.form.placeholderDialog.editing)
            compare(e.area.text, "Side: left")
            compare(e.form.placeholders.length, 1)
            e.form.placeholderDialog.cancel()
            tryVerify(() => e.form.placeholderDialog === null, 5000)
            tryVerify(() => e.area.activeFocus, 5000, "the field did not take the keyboard back")

            e.area.cursorPosition = 10
            keyClick(Qt.Key_Return)
            compare(e.area.text, "Side: left\n")
            e.area.cursorPosition = 6
            keyClick(Qt.Key_Return)
            compare(e.area.text, "Side: \nleft\n")
            tryCompare(e.form.placeholders, "length", 1)
            compare(e.form.placeholders[0].start, 7)
            compare(e.form.placeholders[0].end, 11)
            verify(e.form.placeholderDialog === null)

            let hit = null
            tryVerify(() => (hit = findChild(e.area, "placeholderHit-blank1")) !== null, 5000)
            compare(accessibility.name(hit), "Edit placeholder: left")
            compare(accessibility.role(hit), Accessible.Button)
            verify(accessibility.press(hit))
            tryVerify(() => e.form.placeholderDialog !== null, 5000, "the press did not open the dialog")
            e.form.placeholderDialog.cancel()
        }

        // Text pasted from elsewhere (another macro) that holds a
        // placeholder's display text gets a placeholder of that definition
        // at each place, under the next keys; the save sends them all.
        function test_a_paste_holding_a_placeholders_text_gets_its_placeholders() {
            const e = openWithALeftPlaceholder()
            e.form.trigger = "Side exam"
            elsewhere.selectAll()
            elsewhere.copy()
            e.area.cursorPosition = e.area.length
            keyClick(Qt.Key_Space)
            keySequence(StandardKey.Paste)
            tryCompare(e.area, "text", "Side: left Hip: left. Knee: left.")
            tryCompare(e.form.placeholders, "length", 3)
            compare(e.form.placeholders.map(p => p.name + "@" + p.start + "-" + p.end),
                    ["blank1@6-10", "blank2@16-20", "blank3@28-32"])
            save(e.panel.contentItem, "macro_editor_pasted_placeholders")
            e.form.save()
            tryVerify(() => macroWorld.settled() && !e.panel.opened, 5000)
            const created = JSON.parse(macroWorld.sent()[0])
            compare(created.text, "Side: {{blank1}} Hip: {{blank2}}. Knee: {{blank3}}.")
            compare(Object.keys(created.placeholder_details).sort(), ["blank1", "blank2", "blank3"])
        }

        // Only a typed "/" opens the palette: an edit that leaves a slash
        // before the caret does not.
        function test_only_a_typed_slash_opens_the_palette() {
            const e = openNewMacro()
            type("a/")
            tryVerify(() => e.form.slashOpen, 5000)
            keyClick(Qt.Key_Escape)
            verify(!e.form.slashOpen)
            type("b")
            keyClick(Qt.Key_Backspace)
            compare(e.area.text, "a/")
            waitForRendering(e.panel.contentItem)
            verify(!e.form.slashOpen, "a deletion opened the palette")
            type("/")
            tryVerify(() => e.form.slashOpen, 5000, "a second slash typed after the closed one")
            compare(e.form.slashIndex, 2)
        }

        // A placeholder whose text breaks while the field has no focus (an
        // assistive technology's edit) goes, and the field takes the focus
        // back.
        function test_a_broken_placeholder_gives_the_field_the_focus_back() {
            const e = openWithALeftPlaceholder()
            findChild(e.panel.contentItem, "macroTrigger").forceActiveFocus()
            verify(!e.area.activeFocus)
            e.area.remove(7, 8)
            compare(e.area.text, "Side: lft")
            tryCompare(e.form.placeholders, "length", 0)
            tryVerify(() => e.area.activeFocus, 5000, "the field did not take the focus back")
        }

        // A macro's header in the panel: the source badge, with an icon for
        // a sibling product's macro, and under the header, outside the
        // scrolling form, the banner of a macro turned off in dictation with
        // the icon of its kind.
        function test_the_source_badge_and_the_status_banner_data() {
            return [
                {tag: "a sibling product's macro", id: "3", badge: "Imported from Orbisk", icon: true, banner: ""},
                {tag: "imported from elsewhere", id: "8", badge: "Imported", icon: false, banner: ""},
                {tag: "a trigger conflict", id: "21", badge: "Imported from Orbisk", icon: true, conflict: true,
                 banner: "This audio trigger is already used, so change it to turn this macro on."},
                {tag: "turned off", id: "5", badge: "", icon: false, conflict: false,
                 banner: "Turned off in Dareduziv. You can turn it on in Orbisk."},
            ]
        }
        function test_the_source_badge_and_the_status_banner(data) {
            macroWorld.newWorld(21)
            const screens = macroWorld.screens()
            screens.ensureLoaded()
            tryVerify(() => macroWorld.settled(), 5000)
            const panel = createTemporaryObject(panelComponent, stage, {screens: screens})
            panel.openFor(data.id)
            tryVerify(() => panel.opened, 5000)
            const badge = findChild(panel.contentItem, "macroBadge")
            compare(badge.visible, data.badge !== "")
            compare(findChild(badge, "macroBadgeText").text, data.badge)
            compare(findChild(badge, "macroBadgeIcon").visible, data.icon)
            if (data.badge !== "")
                compare(accessibility.name(badge), data.badge)
            const banner = findChild(panel.contentItem, "dareduziv_off_banner")
            verify(banner !== null)
            compare(banner.visible, data.banner !== "")
            compare(findChild(banner, "macroStatusBannerText").text, data.banner)
            verify(findChild(findChild(panel.contentItem, "macroEditorForm"), "dareduziv_off_banner") === null,
                   "the banner scrolls with the form")
            if (data.banner !== "") {
                const icon = findChild(banner, "macroStatusBannerIcon")
                compare(icon.text, data.conflict ? "\ue002" : "\ue88e")
                verify(fixture.drawsEveryGlyph(icon.font, icon.text))
            }
            save(panel.contentItem, "macro_editor_header_" + data.id)
        }

        function test_the_shimmer_while_format_macro_runs() {
            const e = openNewMacro()
            macroWorld.holdConversions("Temp {{blank1}} F", '{"blank1": {"type": "number", "default": "98.6"}}')
            type("Temp 98.6 F")
            e.form.format()
            const shimmer = e.editor.shimmer
            tryVerify(() => shimmer.visible, 5000)
            verify(e.area.readOnly)
            compare(shimmer.text, "Temp 98.6 F")
            verify(findChild(e.panel.contentItem, "macroProcessing").visible)
            verify(!findChild(e.panel.contentItem, "formatMacroTile").visible)
            const first = shimmer.phase
            tryVerify(() => Math.abs(shimmer.phase - first) > 0.05, 5000, "the band moves")
            save(e.panel.contentItem, "macro_editor_processing")

            macroWorld.releaseHeld()
            tryVerify(() => !e.form.isFormatting, 5000)
            verify(!shimmer.visible)
            tryCompare(e.area, "text", "Temp 98.6 F")
            compare(e.form.placeholders.length, 1)
            tryVerify(() => findChild(e.area, "placeholderHit-blank1") !== null, 5000)
        }

        // A tap in the box outside the text (the bar's free space) focuses
        // the text field.
        function test_a_tap_anywhere_in_the_box_focuses_the_text() {
            const e = openNewMacro()
            const bar = findChild(e.editor, "macro-convert-bar")
            verify(bar !== null)
            const other = findChild(e.panel.contentItem, "macroTrigger")
            verify(other !== null, "the trigger field")
            other.forceActiveFocus()
            verify(!e.area.activeFocus)
            mouseClick(bar, 20, bar.height / 2)
            tryVerify(() => e.area.activeFocus, 5000, "the text field has the focus")
        }

        function test_make_static() {
            const e = openNewMacro()
            const makeStatic = findChild(e.panel.contentItem, "makeStaticTile")
            const format = findChild(e.panel.contentItem, "formatMacro")
            verify(!makeStatic.visible, "blank text: no Make Static")
            verify(!format.buttonEnabled, "blank text: Format Macro disabled")
            e.area.insert(0, "Exam of the {{ side }} knee")
            tryVerify(() => makeStatic.visible, 5000)
            verify(format.buttonEnabled)
            save(e.panel.contentItem, "macro_editor_make_static")
            mouseClick(findChild(makeStatic, "makeStatic"))
            tryCompare(e.area, "text", "Exam of the side knee")
            compare(e.area.cursorPosition, e.area.length)
            verify(!makeStatic.visible)
        }

        // A query that matches nothing keeps the palette open with no card:
        // the keys do nothing and the next press closes it as a dismissal.
        // Then the card: heading, separators, a row per type with its icon
        // and command, the key hints; hovering a row highlights it and
        // Enter chooses the hovered row.
        function test_the_palette_card_its_hover_and_a_query_matching_nothing() {
            const e = openNewMacro()
            type("/zz")
            tryVerify(() => e.form.slashOpen, 5000)
            compare(e.form.paletteEntries.length, 0)
            tryVerify(() => e.editor.palette.opened, 5000)
            const card = e.editor.palette.contentItem
            compare(card.objectName, "placeholderPaletteCard")
            verify(!card.visible, "a card with no entry")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(e.form.placeholderDialog, null)
            compare(e.area.text, "/zz")
            verify(e.form.slashOpen)
            mouseClick(e.panel.contentItem, 5, 5)
            tryVerify(() => !e.form.slashOpen, 5000, "the press did not close the palette")
            verify(!e.editor.palette.opened)

            e.area.forceActiveFocus()
            keyClick(Qt.Key_Space)
            type("/")
            tryVerify(() => e.editor.palette.opened && card.visible, 5000)
            compare(e.form.paletteEntries.length, 3)
            const hints = findChild(card, "paletteKeyHints")
            const texts = []
            const walk = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child.text !== undefined && child.font !== undefined)
                        texts.push(child)
                    walk(child)
                }
            }
            walk(hints)
            compare(texts.map(t => t.text), ["\u2191\u2193", "navigate", "\u21B5", "select", "esc", "dismiss"])
            for (const t of texts)
                verify(fixture.drawsEveryGlyph(t.font, t.text), JSON.stringify(t.text) + " in " + t.font.family)
            const number = findChild(card, "paletteEntry-/number")
            verify(number !== null)
            compare(findChild(number, "paletteCommand").text, "/number")
            compare(findChild(number, "paletteIcon").width, 32)
            compare(findChild(number, "paletteIcon").children[0].text, "\ue400")
            compare(findChild(findChild(card, "paletteEntry-/text"), "paletteIcon").children[0].text, "\ue262")
            waitForRendering(e.panel.contentItem)
            mouseMove(card, 60, 10)
            mouseMove(number, 60, 20)
            tryCompare(e.form, "paletteHighlighted", 2)
            save(e.panel.contentItem, "macro_editor_palette_hovered")
            keyClick(Qt.Key_Return)
            tryVerify(() => e.form.placeholderDialog !== null, 5000)
            compare(e.form.placeholderDialog.typeName, "number")
        }

        // Over the bus the palette is named, each entry read by its title,
        // what it adds and its command, the highlighted one selected; an
        // entry's Press chooses it.
        function test_the_palette_for_a_screen_reader() {
            const e = openNewMacro()
            type("/")
            tryVerify(() => e.editor.palette.opened, 5000)
            const card = e.editor.palette.contentItem
            compare(accessibility.role(card.parent), Accessible.Dialog)
            compare(accessibility.name(card.parent), "Insert placeholder")
            const number = findChild(card, "paletteEntry-/number")
            compare(accessibility.name(number), "Number")
            compare(accessibility.description(number), "Add a numeric input (/number)")
            verify(accessibility.states(number).indexOf("selected") < 0)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            tryCompare(e.form, "paletteHighlighted", 2)
            verify(accessibility.states(number).indexOf("selected") >= 0, "the highlighted entry is selected")
            verify(accessibility.press(findChild(card, "paletteEntry-/text")))
            tryVerify(() => e.form.placeholderDialog !== null, 5000)
            compare(e.form.placeholderDialog.typeName, "text")
        }

        function test_the_palette_keeps_inside_the_right_edge() {
            const e = openNewMacro()
            // Far enough right on the first line that 280 more would pass
            // the window's edge.
            const windowWidth = e.editor.Window.window.width
            const origin = e.editor.mapToItem(null, 0, 0)
            for (let i = 0; i < 200; ++i) {
                const caret = e.area.positionToRectangle(e.area.length)
                if (origin.x + caret.x + 280 > windowWidth - 12 + 40)
                    break
                keyClick("w")
            }
            const before = e.area.positionToRectangle(e.area.length)
            type("/")
            tryVerify(() => e.form.slashOpen, 5000)
            compare(e.area.positionToRectangle(e.form.slashIndex).y, before.y, "the slash is on the first line")
            tryVerify(() => e.editor.palette.opened, 5000)
            compare(e.editor.palette.x, windowWidth - 280 - 12)
            compare(e.editor.palette.width, 280)
            save(e.panel.contentItem, "macro_editor_palette_right_edge")
        }

        function test_the_shared_names_card() {
            macroWorld.newWorldWithTriggers(["Knee exam", "knee exam.", "Hip", "hip", "Shoulder"])
            const card = createTemporaryObject(duplicatesComponent, stage, {screens: macroWorld.screens(), width: 480})
            verify(card !== null)
            tryVerify(() => macroWorld.settled() && card.model.shown, 5000)
            compare(findChild(card, "duplicateNamesTitle").text, "Some macros share a name")
            compare(card.model.body, 'Saying "Knee exam" or "Hip" inserts only one macro for each name. '
                    + "Rename the copies so each has its own name.")
            save(card, "macro_duplicate_names_card")

            // The card goes with its world: its model listens to that
            // world's macros.
            card.destroy()
            macroWorld.newWorldWithTriggers(["Knee exam", "Hip"])
            const none = createTemporaryObject(duplicatesComponent, stage, {screens: macroWorld.screens()})
            tryVerify(() => macroWorld.settled(), 5000)
            verify(!none.visible)
        }

        function test_a_macro_opened_during_a_tour_opens_its_page() {
            macroWorld.newWorld(3)
            const screens = macroWorld.screens()
            const visited = []
            const router = {goTo: path => visited.push(path)}
            const panel = createTemporaryObject(panelComponent, stage, {screens: screens, router: router})
            macroWorld.setTourRunning(true)
            panel.openMacro("2")
            compare(visited, ["/settings/macros/2"])
            verify(!panel.visible)
            macroWorld.setTourRunning(false)
            panel.openMacro("2")
            tryVerify(() => panel.opened, 5000)
            compare(visited.length, 1)
        }

        // The step's hole is the element, as far as its scroll area shows
        // it, once the element was scrolled into view.
        function checkHole(layer, view, stepId, element) {
            tryVerify(() => view.stepId === stepId && view.hasHole, 5000, stepId + " has its hole")
            const flick = TourAnchors.flickableOf(view.anchorId)
            let box = element.mapToItem(layer, 0, 0, element.width, element.height)
            if (flick !== null) {
                const area = flick.mapToItem(layer, 0, 0, flick.width, flick.height)
                verify(box.y + box.height > area.y && box.y < area.y + area.height, stepId + " scrolled into view")
                const top = Math.max(box.y, area.y), bottom = Math.min(box.y + box.height, area.y + area.height)
                box = Qt.rect(box.x, top, box.width, bottom - top)
            }
            fuzzyCompare(view.hole.x, box.x, 0.5, stepId)
            fuzzyCompare(view.hole.y, box.y, 0.5, stepId)
            fuzzyCompare(view.hole.width, box.width, 0.5, stepId)
            fuzzyCompare(view.hole.height, box.height, 0.5, stepId)
        }

        function test_the_macro_tours_spotlit_steps_find_their_elements() {
            macroWorld.newWorld(3)
            // Short enough that Format Macro lies below the fold.
            const page = createTemporaryObject(formPageComponent, stage,
                                               {screens: macroWorld.screens(), routeId: "new", width: 1100, height: 360})
            tryVerify(() => macroWorld.settled(), 5000)
            const view = createTemporaryObject(tourViewComponent, stage, {tourId: "create_macro", stepIndex: 0})
            const layer = createTemporaryObject(tourLayerComponent, stage, {view: view, width: 1100, height: 900})
            const rows = [
                {index: 1, step: "create_macro_trigger", element: "macroTrigger"},
                {index: 2, step: "create_macro_content", element: "macroContentEditor"},
                {index: 3, step: "create_macro_format", element: "formatMacro"},
                {index: 4, step: "create_macro_placeholder", element: "macroContentEditor"},
                {index: 5, step: "create_macro_save", element: "macroSave"},
            ]
            for (let i = 0; i < rows.length; ++i) {
                view.stepIndex = rows[i].index
                checkHole(layer, view, rows[i].step, findChild(page, rows[i].element))
                // The user works the element itself.
                verify(view.barrierPassesHole, rows[i].step)
            }
            waitForRendering(layer)
            grabImage(stage).save(fixture.artifactsDir + "/onboarding_create_macro_save.png")
            // A page not shown takes its elements with it.
            page.visible = false
            tryVerify(() => !view.hasHole, 5000, "no hole over a hidden page")
            page.visible = true
            tryVerify(() => view.hasHole, 5000, "the hole again once the page shows")
        }

        function test_the_placeholders_tour_points_at_the_macro_list() {
            const screen = openLibrary(3)
            const view = createTemporaryObject(tourViewComponent, stage, {tourId: "macro_placeholders", stepIndex: 1})
            const layer = createTemporaryObject(tourLayerComponent, stage, {view: view, width: 1100, height: 900})
            checkHole(layer, view, "placeholders_select", findChild(screen, "macroTable").parent)
            // Nothing anchored while no tour runs.
            view.tourId = ""
            tryVerify(() => TourAnchors.rectOf("macro_list").width === 0, 5000)
        }
    }
}

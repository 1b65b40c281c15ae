import QtQuick
import QtTest
import Ovelin.App

// The personal dictionary page rendered offscreen over its model: the empty
// page, the user's and the practice's tables (rows count groups, the
// practice's rows are locked), an expanded group with the actions of each
// spelling, a row being edited and saved, the spelling dialog of a shared
// term, the load's error view with its retry, a query that matches
// nothing, the quick search with both sections and its reveal, the import
// dialog with a preview, and the home card. The renders are kept as
// artefacts.
Item {
    id: stage
    width: 1000
    height: 1200

    TestCase {
        name: "DictionaryScreens"
        when: windowShown

        Component {
            id: pageComponent
            PersonalDictionaryPage {}
        }
        Component {
            id: cardComponent
            HomeDictionaryCard {}
        }
        // The page as the settings frame shows it, in a route focus scope.
        Component {
            id: scopedComponent
            RouteFocusScope {
                property alias page: page
                routeKey: "/settings/dictionary"
                PersonalDictionaryPage { id: page; anchors.fill: parent }
            }
        }

        readonly property var sharedEntries: [
            {id: 1, heard: "doctor smith", correct: "Dr. Smith"},
            {id: 2, heard: "dr smith", correct: "dr. smith"},
            {id: 3, heard: "see tee", correct: "ct", heardCase: "See Tee", correctCase: "CT"},
            {id: 7, heard: "lasix", correct: "Lasix", site: true},
        ]
        readonly property var importedEntries: [
            {id: 11, heard: "meto prolol", correct: "metoprolol", source: "vocabulary_file_import"},
            {id: 12, heard: "metro prolol", correct: "metoprolol", source: "vocabulary_file_import"},
            {id: 13, heard: "metoprolo", correct: "metoprolol", source: "vocabulary_file_import"},
            {id: 20, heard: "ab", correct: "abc", site: true, source: "vocabulary_file_import"},
            {id: 21, heard: "a b", correct: "ABC", site: true},
        ]

        property var notices: []

        function open(entries, failure) {
            notices = []
            const model = dictionaryWorld.newPage(entries, failure)
            const page = createTemporaryObject(pageComponent, stage, {
                model: model, width: 1000, height: 1200, notify: message => { notices = notices.concat([message]) }})
            verify(page !== null)
            waitForRendering(page)
            return page
        }

        // Shown, the page's host holds the focus: its Ctrl+F works before
        // any click.
        function test_the_page_host_takes_the_focus_when_shown() {
            const model = dictionaryWorld.newPage(sharedEntries, "")
            const scope = createTemporaryObject(scopedComponent, stage, {width: 1000, height: 1200})
            scope.page.model = model
            tryVerify(() => scope.repairs >= 1, 5000)
            const host = one(scope, "routeShortcutHost")
            verify(host.activeFocus)
        }
        function save(item, name) {
            waitForRendering(item)
            grabImage(item).save(fixture.artifactsDir + "/" + name + ".png")
        }
        function find(item, name) {
            const out = []
            const walk = node => {
                if (node.objectName === name && node.visible)
                    out.push(node)
                const kids = []
                if (node.children !== undefined)
                    for (let i = 0; i < node.children.length; ++i)
                        kids.push(node.children[i])
                for (const kid of kids)
                    walk(kid)
                // A list's or a popup's content stands apart from its children.
                if (node.contentItem !== undefined && node.contentItem !== null && !kids.includes(node.contentItem))
                    walk(node.contentItem)
            }
            walk(item)
            return out
        }
        function one(item, name) {
            const found = find(item, name)
            compare(found.length, 1, name)
            return found[0]
        }
        function texts(item, name) { return find(item, name).map(t => t.text) }

        function test_anEmptyDictionary() {
            const page = open([], "")
            compare(one(page, "dictionaryEmpty").text, "No custom words added yet")
            compare(one(page, "personalCount").text, "0 entries")
            compare(find(page, "personal-search-field").length, 0)
            compare(find(page, "practiceCard").length, 0)
            save(page, "dictionary_page_empty")
        }

        function test_theUsersAndThePracticesTables() {
            const page = open(sharedEntries, "")
            // 'Dr. Smith' and 'dr. smith' are one group; 'ct' shows 'CT'.
            compare(one(page, "personalCount").text, "2 entries")
            compare(one(page, "practiceCount").text, "1 entry")
            one(page, "imported-entry-1")
            compare(one(one(page, "imported-entry-1"), "rowHeard").text, "doctor smith +1")
            // The edit action's icon is the 16 px edit picture.
            const editIcon = one(one(page, "edit-entry-3"), "picture")
            verify(editIcon.visible)
            tryCompare(editIcon, "status", Image.Ready)
            compare(editIcon.width, 16)
            verify(editIcon.asset === "assets/edit_icon.svg")
            one(page, "delete-entry-3")
            const practice = one(page, "practiceTable")
            compare(texts(practice, "rowCorrect"), ["Lasix"])
            compare(find(practice, "practiceLock").length, 1)
            compare(find(practice, "edit-entry-7").length, 0)
            save(page, "dictionary_page_tables")
        }

        function test_theRowsMarksAreReadAsTheirTooltipsSay() {
            const page = open(importedEntries.concat([{id: 30, heard: "tylenal", correct: "Tylenol",
                                                       source: "passive_learning"}]), "")
            compare(accessibility.name(one(page, "learnedMark")), "Dareduziv learned this word automatically")
            compare(accessibility.name(one(one(page, "imported-entry-11"), "importInfo")),
                    "Imported from a vocabulary file. Alternate spellings were generated automatically to help "
                    + "recognize this term during dictation.")
            for (const lock of find(page, "practiceLock"))
                compare(accessibility.name(lock), "Managed by your practice")
            verify(find(page, "practiceLock").length > 0)
        }

        function test_anExpandedGroupActsPerSpelling() {
            const page = open(importedEntries, "")
            const group = one(page, "imported-entry-11")
            compare(one(group, "rowHeard").text, "meto prolol +2")
            compare(find(page, "spellingLine").length, 0)
            mouseClick(one(page, "expand-imported-entry-11"))
            tryVerify(() => find(page, "spellingLine").length === 3, 5000)
            for (const id of [11, 12, 13]) {
                one(page, "edit-imported-misspelling-" + id)
                one(page, "delete-imported-misspelling-" + id)
            }
            // The practice's group expands on the same set of keys, locked.
            mouseClick(one(page, "expand-practice-imported-20"))
            tryVerify(() => find(page, "spellingLine").length === 5, 5000)
            compare(find(page, "edit-imported-misspelling-20").length, 0)
            save(page, "dictionary_page_expanded_group")
        }

        // An imported term's info icon tells where it came from after a
        // 300 ms rest, in a bubble at most 240 wide.
        function test_anImportedTermsInfoTooltip() {
            const page = open(importedEntries, "")
            const info = one(one(page, "imported-entry-11"), "importInfo")
            const tip = findChild(info, "appToolTip")
            verify(tip !== null)
            compare(tip.delay, 300)
            compare(tip.text, "Imported from a vocabulary file. Alternate spellings were generated automatically "
                              + "to help recognize this term during dictation.")
            mouseMove(info, info.width / 2, info.height / 2)
            tryVerify(() => tip.opened, 5000)
            compare(tip.width, 240)
            verify(tip.contentItem.lineCount > 1, "the text wraps")
            mouseMove(page, 1, 1)
        }

        function test_editingARowSavesTheTypedTexts() {
            const page = open(sharedEntries, "")
            mouseClick(one(page, "edit-entry-3"))
            tryVerify(() => find(page, "editingRow").length === 1, 5000)
            const heard = one(page, "edit-misspelled-3")
            const correct = one(page, "edit-correct-3")
            // The entry's own texts, not the display of the table.
            compare(heard.text, "See Tee")
            compare(correct.text, "CT")
            tryVerify(() => heard.input.activeFocus, 5000, "the edit starts in \"Heard as\"")
            save(page, "dictionary_page_editing_row")

            correct.text = "   "
            mouseClick(one(page, "edit-save-3"))
            compare(texts(correct, "fieldFailure"), ["Required"])
            compare(dictionaryWorld.updateCalls(), 0)

            dictionaryWorld.scriptUpdate({id: 3, heard: "see tea", correct: "CT"}, true)
            one(page, "edit-misspelled-3").text = "see tea"
            one(page, "edit-correct-3").text = "CT"
            mouseClick(one(page, "edit-save-3"))
            tryVerify(() => dictionaryWorld.updateCalls() === 1, 5000)
            tryVerify(() => !one(page, "edit-save-3").buttonEnabled, 5000)
            verify(!one(page, "edit-cancel-3").buttonEnabled)
            // The typed texts survive the rows' redraw while saving, and the
            // focus is not taken back to the first field.
            compare(one(page, "edit-misspelled-3").text, "see tea")
            verify(!one(page, "edit-misspelled-3").input.activeFocus)
            dictionaryWorld.releaseUpdate()
            tryVerify(() => find(page, "editingRow").length === 0, 5000)
            verify(texts(page, "rowHeard").indexOf("See Tee") < 0)
        }

        function test_aFailedSaveKeepsTheRowInEditingAndTellsThePage() {
            const page = open(sharedEntries, "")
            mouseClick(one(page, "edit-entry-3"))
            tryVerify(() => find(page, "editingRow").length === 1, 5000)
            dictionaryWorld.scriptUpdateFailure("Server error")
            mouseClick(one(page, "edit-save-3"))
            tryVerify(() => notices.length === 1, 5000)
            compare(notices[0], "Server error")
            compare(find(page, "editingRow").length, 1)
        }

        function test_theSpellingDialogOfASharedTerm() {
            const page = open(importedEntries, "")
            mouseClick(one(page, "expand-imported-entry-11"))
            tryVerify(() => find(page, "spellingLine").length === 3, 5000)
            waitForRendering(page)
            mouseClick(one(page, "edit-imported-misspelling-12"))
            const dialog = page.spellingDialog
            tryVerify(() => dialog.opened, 5000)
            const correct = one(dialog.contentItem, "edit-imported-correct-12")
            verify(correct.readOnly)
            compare(correct.hint, "Shared with this term's other 2 spellings")
            compare(one(dialog.contentItem, "edit-imported-misspelling-field-12").text, "metro prolol")
            save(page, "dictionary_spelling_dialog_shared")
            dialog.close()
        }

        function test_theSpellingDialogsSaveTrimsWaitsAndClosesOnlyWhenSaved() {
            const page = open(importedEntries, "")
            mouseClick(one(page, "expand-imported-entry-11"))
            tryVerify(() => find(page, "spellingLine").length === 3, 5000)
            waitForRendering(page)
            mouseClick(one(page, "edit-imported-misspelling-12"))
            const dialog = page.spellingDialog
            tryVerify(() => dialog.opened, 5000)
            const spelling = one(dialog.contentItem, "edit-imported-misspelling-field-12")
            const saveButton = one(dialog.footer, "spellingSave")
            const cancel = one(dialog.footer, "spellingCancel")
            // Spaces only: nothing is asked and the dialog stays as it was.
            spelling.text = "   "
            mouseClick(saveButton)
            compare(dictionaryWorld.updateCalls(), 0)
            verify(dialog.opened)
            verify(!dialog.saving)
            // Refused: still open, no longer busy.
            dictionaryWorld.scriptUpdateFailure("Server error")
            spelling.text = "  metro prolol "
            mouseClick(saveButton)
            tryVerify(() => dictionaryWorld.updateCalls() === 1, 5000)
            tryVerify(() => !dialog.saving, 5000)
            verify(dialog.opened)
            // While the save runs both buttons are off; saved, it closes.
            dictionaryWorld.scriptUpdate({id: 12, heard: "metro prolol", correct: "metoprolol",
                                          source: "vocabulary_file_import"}, true)
            mouseClick(saveButton)
            tryVerify(() => dialog.saving, 5000)
            verify(!saveButton.buttonEnabled)
            verify(!cancel.buttonEnabled)
            dictionaryWorld.releaseUpdate()
            tryVerify(() => !dialog.opened, 5000)
            compare(dictionaryWorld.updateCalls(), 2)
        }

        // A row's delete asks first: "Cancel" and "Delete" on one line, the
        // footer's margins shared by both. A screen reader hears which entry
        // the dialog asks about with its name (the question says "this
        // entry").
        function test_theDeleteConfirmationsButtonsStandOnOneLine() {
            const page = open(sharedEntries, "")
            mouseClick(one(page, "delete-entry-3"))
            const dialog = findChild(page, "dictionaryConfirmDialog")
            verify(dialog !== null)
            tryVerify(() => dialog.opened, 5000, "the confirmation opens")
            compare(dialog.title, "Delete Entry")
            compare(dialog.contentItem.text, "Are you sure you want to delete this entry?")
            compare(accessibility.role(dialog.contentItem.parent), Accessible.Dialog)
            compare(accessibility.name(dialog.contentItem.parent), "Delete Entry")
            compare(accessibility.description(dialog.contentItem.parent), "See Tee \u2192 CT")
            const cancel = findChild(dialog.footer, "confirmCancel")
            const yes = findChild(dialog.footer, "confirmYes")
            compare(cancel.label, "Cancel")
            compare(yes.label, "Delete")
            const middle = button => button.mapToItem(dialog.contentItem.parent, 0, button.height / 2).y
            compare(middle(yes), middle(cancel), "Delete stands as high as Cancel")
            verify(yes.mapToItem(dialog.contentItem.parent, 0, 0).x > cancel.mapToItem(dialog.contentItem.parent, 0, 0).x)
            // The title, the question and the buttons stand 24 px in from
            // the card's edges, as the app's other confirmations do.
            const card = dialog.background
            const title = dialog.header
            const inset = (item, x) => item.mapToItem(card, x, 0).x
            compare(title.text, "Delete Entry")
            compare(inset(title, title.leftPadding), 24, "the title's inset")
            compare(inset(dialog.contentItem, 0), 24, "the question's inset")
            compare(card.width - inset(yes, yes.width), 24, "Delete's inset from the right")
            compare(card.color, "#ffffff")
            save(dialog.contentItem.parent, "dictionary_delete_confirmation")
            mouseClick(cancel)
            tryVerify(() => !dialog.visible, 5000)
        }

        function test_theLoadsErrorViewRetries() {
            const page = open([], "server")
            compare(one(page, "dictionaryErrorText").text, "The server had a problem loading the dictionary.")
            // The add form stays usable.
            verify(one(page, "add-entry-button").buttonEnabled)
            dictionaryWorld.scriptList([{id: 5, heard: "dvt", correct: "DVT"}])
            mouseClick(one(page, "dictionaryRetry"))
            tryVerify(() => find(page, "delete-entry-5").length === 1, 5000)
            compare(dictionaryWorld.listCalls(), 2)
        }

        function test_theHomeCardEmptyAndWithSevenRows() {
            const empty = createTemporaryObject(cardComponent, stage,
                                                {model: dictionaryWorld.newPage([], ""), width: 480})
            waitForRendering(empty)
            compare(one(empty, "dictionaryManage").label, "Manage")
            one(empty, "dictionaryIntro")
            compare(texts(empty, "cardRowHeard"), ["example word"])
            compare(texts(empty, "cardRowCorrect"), ["example-word"])
            save(empty, "home_dictionary_card_empty")
            empty.destroy()

            const seven = []
            for (let i = 1; i <= 7; ++i)
                seven.push({id: i, heard: "heard " + i, correct: "Word " + i})
            const card = createTemporaryObject(cardComponent, stage,
                                               {model: dictionaryWorld.newPage(seven, ""), width: 480})
            waitForRendering(card)
            compare(one(card, "dictionaryManage").label, "Manage (7)")
            compare(find(card, "dictionaryIntro").length, 0)
            compare(find(card, "dictionaryCardRow").length, 4)
            save(card, "home_dictionary_card_seven_rows")
        }

        // The user's entry and the practice's of the same words are two
        // rows: the practice's carries its lock, the user's none.
        function test_theHomeCardMarksThePracticesRow() {
            const card = createTemporaryObject(cardComponent, stage, {
                model: dictionaryWorld.newPage([{id: 1, heard: "doctor smith", correct: "Dr. Smith"},
                                                {id: 2, heard: "doctor smith", correct: "Dr. Smith", site: true}], ""),
                width: 480})
            tryVerify(() => find(card, "dictionaryCardRow").length === 2, 5000)
            compare(texts(card, "cardRowHeard"), ["doctor smith", "doctor smith"])
            // One lock, on the second row: the practice's.
            const locks = find(card, "cardRowLock")
            compare(locks.length, 1)
            const rows = find(card, "dictionaryCardRow")
            const lockY = locks[0].mapToItem(card, 0, locks[0].height / 2).y
            verify(lockY > rows[1].mapToItem(card, 0, 0).y && lockY < rows[1].mapToItem(card, 0, rows[1].height).y,
                   "the lock stands on the practice's row")
            compare(locks[0].Accessible.name, "Managed by your practice")
            save(card, "home_dictionary_card_practice_row")
        }

        // A list that could not be loaded says why on the card, never as
        // the introduction of an empty dictionary.
        function test_theHomeCardSaysWhyTheListIsMissing() {
            const card = createTemporaryObject(cardComponent, stage,
                                               {model: dictionaryWorld.newPage([], "network"), width: 480})
            tryVerify(() => find(card, "dictionaryCardError").length === 1, 5000)
            compare(one(card, "dictionaryCardError").text,
                    "Could not reach the server. Check your connection and try again.")
            compare(find(card, "dictionaryIntro").length, 0)
            compare(find(card, "dictionaryCardRow").length, 0)
            save(card, "home_dictionary_card_failed")
        }

        function test_theQuickSearchShowsBothSections() {
            const page = open(sharedEntries, "")
            page.openSearch(false)
            const search = page.quickSearch
            tryVerify(() => search.opened, 5000)
            one(search.contentItem, "dictionary-quick-search-field").text = "  s "
            tryVerify(() => find(search.contentItem, "quickSearchHeading").length === 2, 5000)
            compare(find(search.contentItem, "quickSearchHeading").map(h => h.title),
                    ["Your Dictionary", "Your Practice's Dictionary"])
            compare(texts(search.contentItem, "resultMatched"), ["doctor smith", "See Tee", "lasix"])
            save(page, "dictionary_quick_search_both_sections")
            one(search.contentItem, "dictionary-quick-search-field").text = "zzz"
            tryVerify(() => one(search.contentItem, "quickSearchEmpty").text === "No entries match \"zzz\"", 5000)
            search.close()
        }

        // The search's field takes the keyboard once the dialog's first
        // frame is drawn, not only once its opening transition has ended.
        function test_theQuickSearchFieldTakesTheKeyboardAtItsFirstFrame() {
            const page = open(sharedEntries, "")
            const search = page.quickSearch
            page.openSearch(false)
            // The focus request waits for the event loop: the field is
            // found and watched before it comes.
            const field = one(search.contentItem, "dictionary-quick-search-field")
            let openedAtFocus = null
            const noteFocus = () => {
                if (field.activeFocus && openedAtFocus === null)
                    openedAtFocus = search.opened
            }
            field.activeFocusChanged.connect(noteFocus)
            verify(!field.activeFocus)
            tryVerify(() => field.activeFocus, 5000)
            field.activeFocusChanged.disconnect(noteFocus)
            compare(openedAtFocus, false)
            compare(field.text, "")
            search.close()
        }

        function test_aFoundSpellingOfAGroupOpensItsDialog() {
            const page = open(importedEntries, "")
            page.openSearch(false)
            const search = page.quickSearch
            tryVerify(() => search.opened, 5000)
            const field = one(search.contentItem, "dictionary-quick-search-field")
            field.text = "metro"
            tryVerify(() => find(search.contentItem, "quickSearchResult").length === 1, 5000)
            // The dialog opens once the row is scrolled into view.
            let scrollingAtOpen = null
            const noteOpening = () => { scrollingAtOpen = page.revealScroll.running }
            page.spellingDialog.aboutToShow.connect(noteOpening)
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(() => page.spellingDialog.opened, 5000)
            page.spellingDialog.aboutToShow.disconnect(noteOpening)
            compare(scrollingAtOpen, false)
            compare(page.revealScroll.duration, 280)
            compare(page.revealScroll.easing.type, Easing.BezierSpline)
            compare(one(page.spellingDialog.contentItem, "edit-imported-misspelling-field-12").text, "metro prolol")
            compare(find(page, "spellingLine").length, 3)
            page.spellingDialog.close()
        }

        // A screen reader finds the page's search fields and the quick
        // search by their names, reads a result as what it replaces and
        // with what, and opens it with its Press as Enter does.
        function test_aScreenReaderSearchesAndOpensAResult() {
            const page = open(importedEntries, "")
            compare(accessibility.name(one(page, "personal-search-field")), "Search your dictionary")
            compare(accessibility.name(one(page, "practice-search-field")), "Search your practice's dictionary")
            page.openSearch(false)
            const search = page.quickSearch
            tryVerify(() => search.opened, 5000)
            compare(accessibility.role(search.contentItem.parent), Accessible.Dialog)
            compare(accessibility.name(search.contentItem.parent), "Search personal dictionary")
            const field = one(search.contentItem, "dictionary-quick-search-field")
            compare(accessibility.name(field), "Search dictionary\u2026")
            field.text = "metro"
            tryVerify(() => find(search.contentItem, "quickSearchResult").length === 1, 5000)
            const result = one(search.contentItem, "quickSearchResult")
            compare(accessibility.role(result), Accessible.Button)
            compare(accessibility.name(result), "metro prolol \u2192 metoprolol")
            verify(accessibility.press(result), "it has a Press action")
            tryVerify(() => page.spellingDialog.opened, 5000)
            tryVerify(() => !search.visible, 5000)
            compare(one(page.spellingDialog.contentItem, "edit-imported-misspelling-field-12").text, "metro prolol")
            page.spellingDialog.close()
        }

        function test_theImportDialogSendsTheFileAsItIsAtEachUpload() {
            const page = open([], "")
            const path = dictionaryWorld.writeFile("terms.txt", "CT\nmri\nEKG\n")
            dictionaryWorld.chooseFile(path)
            dictionaryWorld.scriptPreview(["CT", "mri", "EKG"], ["ct"], 2)
            const dialog = page.importDialog
            dialog.open()
            tryVerify(() => dialog.opened, 5000)
            verify(!one(dialog.footer, "import-vocabulary-button").buttonEnabled)
            mouseClick(one(dialog.contentItem, "choose-vocabulary-file"))
            tryVerify(() => find(dialog.contentItem, "vocabularyImportSummary").length === 1, 5000)
            compare(dictionaryWorld.pickFilters(), ["Text files:txt"])
            compare(one(dialog.contentItem, "choose-vocabulary-file").label, "terms.txt")
            compare(one(dialog.contentItem, "vocabularyImportSummary").text,
                    "2 new of 3 total terms\n1 already in your dictionary and will be skipped.")
            tryVerify(() => find(dialog.contentItem, "vocabularyNewLabel").length === 2, 5000)
            save(page, "dictionary_import_dialog_preview")

            // The file changes after the preview: the import sends it as it
            // now stands.
            dictionaryWorld.writeFile("terms.txt", "something else\n")
            dictionaryWorld.scriptImport(2)
            let success = null
            page.notifySuccess = (title, message) => { success = [title, message] }
            mouseClick(one(dialog.footer, "import-vocabulary-button"))
            tryVerify(() => success !== null, 5000)
            compare(success, ["Vocabulary imported", "2 terms added"])
            tryVerify(() => !dialog.visible, 5000)
            compare(dictionaryWorld.uploads(), ["CT\nmri\nEKG\n", "something else\n"])
        }

        function test_aFileOfAnySizeIsUploadedUnchanged() {
            const page = open([], "")
            const large = "x".repeat(1024 * 1024 + 1)
            dictionaryWorld.chooseFile(dictionaryWorld.writeFile("big.txt", large))
            dictionaryWorld.scriptPreview(["x"], [], 1)
            const dialog = page.importDialog
            dialog.open()
            tryVerify(() => dialog.opened, 5000)
            mouseClick(one(dialog.contentItem, "choose-vocabulary-file"))
            tryVerify(() => find(dialog.contentItem, "vocabularyImportSummary").length === 1, 5000)
            compare(find(dialog.contentItem, "vocabulary-import-error").length, 0)
            compare(dictionaryWorld.uploads().length, 1)
            verify(dictionaryWorld.uploads()[0] === large, "the whole file is sent")
            dialog.close()
        }

        function test_aQueryIsMatchedAsTyped() {
            const page = open(sharedEntries, "")
            const field = one(page, "personal-search-field")
            field.text = " smith"
            tryVerify(() => find(page, "personalRow").length === 1, 5000)
            field.text = "  smith"
            tryVerify(() => find(page, "dictionaryNoMatch").length === 1, 5000)
            compare(one(page, "noMatchText").text, "No entries match \"  smith\"")
            save(page, "dictionary_page_no_match")
        }
    }
}

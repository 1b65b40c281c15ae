import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The personal dictionary root ("/settings/dictionary"): the header, the
// add form, the user's own table with its search, and the practice's
// read-only table when it has rows. It shows the model's state and changes
// the dictionary only through it; a failed change reaches `notify` while
// the root is open. The tables are drawn anew at each change of the list:
// the keyboard that was on a row of the user's table (a delete's, an
// edit's) goes to the row now at its place, or the row before it, or with
// no row left to the add form. A screen reader hears how many rows a
// search leaves, in the count's own words.
Item {
    id: root

    property var model: null
    // Shows one error message (the shell's danger snackbar).
    property var notify: null
    readonly property string listKind: model !== null ? model.listKind : "loading"
    readonly property bool hasPersonalRows: model !== null && model.personalCount > 0
    readonly property bool hasPracticeRows: model !== null && model.practiceCount > 0
    property alias confirmDialog: confirmDialog
    property alias spellingDialog: spellingDialog

    // The texts of the row being edited, as typed.
    property var draft: ({id: -1, heard: "", correct: ""})
    function editDraft(row) {
        if (draft.id !== row.firstId)
            draft = {id: row.firstId, heard: row.editHeard, correct: row.editCorrect}
        return draft
    }
    function keepDraft(entryId, heard, correct) { draft = {id: entryId, heard: heard, correct: correct} }

    function toggle(groupKey) { model.toggleGroup(groupKey) }
    // `entry` names the row for a screen reader ("heard → correct").
    function confirmDeleteEntry(entryId, entry) {
        confirmDialog.ask("Delete Entry", "Are you sure you want to delete this entry?", "Delete",
                          () => model.deleteEntry(entryId), entry)
    }
    function confirmDeleteGroup(row) {
        confirmDialog.ask(row.imported ? "Delete Imported Term" : "Delete Word", row.deleteGroupText, "Delete",
                          () => model.deleteEntries(row.entryIds))
    }
    function confirmRemoveSpelling(row, entryId, spelling) {
        confirmDialog.ask(row.imported ? "Remove Generated Spelling" : "Delete Entry",
                          "Dareduziv will stop correcting \"" + spelling + "\" to \"" + row.correct + "\".", "Remove",
                          () => model.deleteEntry(entryId))
    }
    function editSpelling(row, entryId, spelling) {
        spellingDialog.show(entryId, row.editCorrect, spelling, row.entryIds.length - 1)
    }
    // The row items by their first entry id, while they are built.
    property var rowAnchors: ({})
    function anchorRow(entryId, item) { rowAnchors[entryId] = item }
    function dropAnchor(entryId, item) {
        if (rowAnchors[entryId] === item)
            delete rowAnchors[entryId]
    }
    // Brings an entry into view: the model starts its edit or expands its
    // group; after the next frame the root scrolls its row to a fifth of
    // the height and, for a spelling of the user's group, opens its dialog
    // once the scroll has ended.
    property var pendingReveal: null
    property var pendingSpelling: null
    property alias revealScroll: scrollAnimation
    function revealEntry(entryId, siteManaged) {
        pendingReveal = model.revealEntry(entryId, siteManaged)
        revealFrame.enabled = true
    }
    function finishReveal() {
        const plan = pendingReveal
        pendingReveal = null
        if (plan === null)
            return
        const row = rowAnchors[plan.anchorId]
        pendingSpelling = null
        scrollAnimation.stop()
        if (row !== undefined && row !== null) {
            const y = row.mapToItem(column, 0, 0).y + column.y
            const top = Math.max(0, Math.min(y - scroller.height * 0.2, scroller.contentHeight - scroller.height))
            pendingSpelling = plan.spellingDialog ? plan : null
            scrollAnimation.to = top
            scrollAnimation.start()
        } else if (plan.spellingDialog) {
            openSpelling(plan)
        }
    }
    function openSpelling(plan) {
        spellingDialog.show(plan.entryId, plan.correct, plan.spelling, plan.otherSpellings)
    }
    function openSearch(forShell) {
        quickSearch.forShell = forShell
        quickSearch.open()
    }

    function add() {
        const heardOk = addMisspelled.check()
        const correctOk = addCorrect.check()
        if (heardOk && correctOk)
            model.addEntry(addCorrect.text, addMisspelled.text)
    }

    // The count of rows `n`, as the cards word it.
    function entriesText(n) { return n + (n === 1 ? " entry" : " entries") }
    // Where the keyboard was on the user's table: the row's place, -1 when
    // it is elsewhere. A dialog the row opened, and the table's own redraw
    // (which hands it to the page's host), leave it as it was.
    property int keysRow: -1
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: {
        const item = focusedItem
        // A scope or a host the keyboard fell to is no control of the
        // user's: the row it came from went with the redraw.
        if (item === null || !item.activeFocusOnTab) {
            if (keysRow >= 0)
                Qt.callLater(root.restoreRowKeys)
            return
        }
        for (let node = item; node !== null; node = node.parent) {
            if (node.personalRowIndex !== undefined) {
                keysRow = node.personalRowIndex
                return
            }
            if (node === root.Overlay.overlay)
                return
        }
        keysRow = -1
    }
    // The first control of the user's row at `index` takes the keyboard;
    // false when there is no such row.
    function focusPersonalRow(index) {
        const rows = model !== null ? model.personalRows : []
        if (index < 0 || index >= rows.length)
            return false
        const holder = rowAnchors[rows[index].firstId]
        if (holder === undefined || holder === null)
            return false
        const first = holder.nextItemInFocusChain(true)
        if (first === null || first === holder)
            return false
        let inside = false
        for (let node = first; node !== null; node = node.parent)
            inside = inside || node === holder
        if (!inside)
            return false
        first.forceActiveFocus(Qt.TabFocusReason)
        return true
    }
    function restoreRowKeys() {
        if (keysRow < 0 || model === null)
            return
        const now = Window.activeFocusItem
        for (let node = now; node !== null; node = node.parent) {
            if (node.personalRowIndex !== undefined || node === root.Overlay.overlay)
                return
        }
        const rows = model.personalRows.length
        if (rows === 0) {
            keysRow = -1
            addMisspelled.input.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        focusPersonalRow(Math.min(keysRow, rows - 1))
    }
    property string toldQuery: ""
    function tellSearch() {
        if (model === null || model.personalQuery === toldQuery)
            return
        toldQuery = model.personalQuery
        const shown = model.personalRows.length
        searchAnnouncer.say(toldQuery === "" ? model.personalCountText
                            : shown === 0 ? "No entries match \"" + toldQuery + "\""
                            : entriesText(shown))
    }

    objectName: "personalDictionaryPage"
    Component.onCompleted: if (model !== null) model.open()
    Component.onDestruction: if (model !== null) model.close()
    LiveAnnouncer {
        id: searchAnnouncer
        objectName: "dictionarySearchAnnouncer"
    }

    Connections {
        target: root.model
        function onChanged() {
            Qt.callLater(root.restoreRowKeys)
            Qt.callLater(root.tellSearch)
        }
        function onErrorNotice(message) {
            if (root.notify !== null)
                root.notify(message)
        }
        // A finished edit starts from the entry's texts next time.
        function onSaveFinished(saved) {
            if (saved)
                root.draft = {id: -1, heard: "", correct: ""}
        }
        function onSearchDialogRequested() { root.openSearch(true) }
        function onRevealRequested(entryId, siteManaged) { root.revealEntry(entryId, siteManaged) }
        function onAddFinished(added) {
            if (!added)
                return
            addMisspelled.text = ""
            addCorrect.text = ""
        }
    }

    Connections {
        id: revealFrame
        target: root.Window.window
        enabled: false
        function onFrameSwapped() {
            revealFrame.enabled = false
            root.finishReveal()
        }
    }
    NumberAnimation {
        id: scrollAnimation
        target: scroller
        property: "contentY"
        duration: 280
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
        onRunningChanged: {
            if (running)
                return
            const plan = root.pendingSpelling
            root.pendingSpelling = null
            if (plan !== null)
                root.openSpelling(plan)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Styles.pageBackground
    }
    // The page's host: its shortcuts see the keys once the page shows.
    PagePanel {
        anchors.fill: parent

        Flickable {
            id: scroller

            objectName: "dictionaryScroller"
            anchors.fill: parent
            contentHeight: column.implicitHeight + 48
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column

                x: 24
                y: 24
                width: scroller.width - 48
                spacing: 16

                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "dictionaryTitle"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: "Personal Dictionary"
                        // The page's title, a heading to a screen reader.
                        Accessible.role: Accessible.Heading
                        font.pixelSize: Styles.typography.body.pixelSize + 8
                        font.weight: Font.Bold
                        color: Styles.onSurface
                    }
                    AppIconButton {
                        objectName: "import-vocabulary-open"
                        visible: root.model !== null && root.model.importEnabled
                        icon: "\ue9fc"
                        tooltip: "Import vocabulary"
                        action: () => importDialog.open()
                    }
                    AppIconButton {
                        objectName: "dictionary-search-open"
                        icon: "\ue8b6"
                        tooltip: "Search dictionary (Ctrl+F)"
                        action: () => root.openSearch(false)
                    }
                }

                SectionCard {
                    objectName: "addCard"
                    Layout.fillWidth: true
                    title: "Add Word Replacement"
                    ColumnLayout {
                        width: parent.width
                        spacing: 12
                        Text {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                            text: "When the transcription says the first word, it will be replaced with the second."
                            font.pixelSize: Styles.typography.body.pixelSize
                            color: Styles.secondaryText
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            DictionaryEntryField {
                                id: addMisspelled
                                objectName: "add-misspelled-field"
                                Layout.fillWidth: true
                                label: "Misspelled/Heard As"
                                placeholderText: "e.g., doctor smith"
                            }
                            Text {
                                text: "\ue5c8"
                                font.family: Styles.iconFont
                                font.pixelSize: 20
                                color: Styles.secondaryText
                            }
                            DictionaryEntryField {
                                id: addCorrect
                                objectName: "add-correct-field"
                                Layout.fillWidth: true
                                label: "Correct Text"
                                placeholderText: "e.g., Dr. Smith"
                                onSubmit: () => root.add()
                            }
                        }
                        AppFilledButton {
                            objectName: "add-entry-button"
                            label: "Add"
                            buttonEnabled: root.model !== null && !root.model.adding
                            isLoading: root.model !== null && root.model.adding
                            action: () => root.add()
                        }
                    }
                }

                SectionCard {
                    objectName: "personalCard"
                    Layout.fillWidth: true
                    title: "Your Dictionary"
                    ColumnLayout {
                        width: parent.width
                        spacing: 8
                        Text {
                            objectName: "personalCount"
                            visible: root.listKind === "data"
                            textFormat: Text.PlainText
                            text: root.model !== null ? root.model.personalCountText : ""
                            font.pixelSize: Styles.typography.body.pixelSize
                            color: Styles.secondaryText
                        }
                        DictionarySearchField {
                            objectName: "personal-search-field"
                            Layout.fillWidth: true
                            visible: root.listKind === "data" && root.hasPersonalRows
                            placeholderText: "Search your dictionary"
                            onQueryChanged: query => root.model.setPersonalQuery(query)
                        }
                        Loader {
                            Layout.fillWidth: true
                            sourceComponent: {
                                if (root.listKind === "loading")
                                    return loadingBody
                                if (root.listKind === "error")
                                    return errorBody
                                if (!root.hasPersonalRows)
                                    return emptyBody
                                if (root.model.personalRows.length === 0)
                                    return personalNoMatch
                                return personalTable
                            }
                        }
                    }
                }

                SectionCard {
                    objectName: "practiceCard"
                    Layout.fillWidth: true
                    visible: root.listKind === "data" && root.hasPracticeRows
                    title: "Your Practice's Dictionary"
                    ColumnLayout {
                        width: parent.width
                        spacing: 8
                        Text {
                            objectName: "practiceCount"
                            textFormat: Text.PlainText
                            text: root.model !== null ? root.model.practiceCountText : ""
                            font.pixelSize: Styles.typography.body.pixelSize
                            color: Styles.secondaryText
                        }
                        Text {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                            text: "Shared word replacements set by your practice. Contact your admin to make changes."
                            font.pixelSize: Styles.typography.body.pixelSize
                            color: Styles.secondaryText
                        }
                        DictionarySearchField {
                            objectName: "practice-search-field"
                            Layout.fillWidth: true
                            placeholderText: "Search your practice's dictionary"
                            onQueryChanged: query => root.model.setPracticeQuery(query)
                        }
                        Loader {
                            Layout.fillWidth: true
                            active: root.hasPracticeRows
                            sourceComponent: root.model !== null && root.model.practiceRows.length === 0
                                             ? practiceNoMatch : practiceTable
                        }
                    }
                }
            }
        }
    }


    Component {
        id: loadingBody
        Item {
            implicitHeight: 64
            LoadingSpinner { anchors.centerIn: parent }
        }
    }
    Component {
        id: errorBody
        ColumnLayout {
            objectName: "dictionaryError"
            spacing: 8
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "\ue000"
                font.family: Styles.iconFont
                font.pixelSize: 28
                color: Styles.error
            }
            Text {
                objectName: "dictionaryErrorText"
                Layout.alignment: Qt.AlignHCenter
                textFormat: Text.PlainText
                text: root.model !== null ? root.model.errorText : ""
                font.pixelSize: Styles.typography.body.pixelSize
                color: Styles.onSurface
            }
            AppSecondaryButton {
                objectName: "dictionaryRetry"
                Layout.alignment: Qt.AlignHCenter
                label: "Retry"
                action: () => root.model.refresh()
            }
        }
    }
    Component {
        id: emptyBody
        Text {
            objectName: "dictionaryEmpty"
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: "No custom words added yet"
            font.pixelSize: Styles.typography.body.pixelSize
            color: Styles.secondaryText
        }
    }
    Component {
        id: personalNoMatch
        DictionaryNoMatch { query: root.model.personalQuery }
    }
    Component {
        id: practiceNoMatch
        DictionaryNoMatch { query: root.model.practiceQuery }
    }
    Component {
        id: personalTable
        ColumnLayout {
            objectName: "personalTable"
            spacing: 0
            DictionaryTableHeader { Layout.fillWidth: true }
            Repeater {
                model: root.model.personalRows
                delegate: ColumnLayout {
                    required property var modelData
                    required property int index
                    // The row's place, for the keyboard's way back.
                    readonly property int personalRowIndex: index
                    Layout.fillWidth: true
                    spacing: 0
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Styles.divider }
                    Component.onCompleted: root.anchorRow(modelData.firstId, this)
                    Component.onDestruction: root.dropAnchor(modelData.firstId, this)
                    PersonalDictionaryRow {
                        objectName: "personalRow"
                        Layout.fillWidth: true
                        row: modelData
                        page: root
                    }
                }
            }
        }
    }
    Component {
        id: practiceTable
        ColumnLayout {
            objectName: "practiceTable"
            spacing: 0
            DictionaryTableHeader { Layout.fillWidth: true; practice: true }
            Repeater {
                model: root.model.practiceRows
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 0
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Styles.divider }
                    Component.onCompleted: root.anchorRow(modelData.firstId, this)
                    Component.onDestruction: root.dropAnchor(modelData.firstId, this)
                    PracticeDictionaryRow {
                        objectName: "practiceRow"
                        Layout.fillWidth: true
                        row: modelData
                        page: root
                    }
                }
            }
        }
    }

    DictionaryConfirmDialog { id: confirmDialog }
    DictionaryQuickSearchDialog {
        id: quickSearch
        // Opened for the shell's Ctrl+F, whose handler waits for the result.
        property bool forShell: false
        property bool answered: false
        model: root.model
        onAboutToShow: answered = false
        onChosen: (entryId, siteManaged) => {
            answered = true
            if (forShell)
                root.model.finishSearchDialog(true, entryId, siteManaged)
            else
                root.revealEntry(entryId, siteManaged)
        }
        onClosed: if (forShell && !answered) root.model.finishSearchDialog(false, -1, false)
    }
    property alias quickSearch: quickSearch
    // Shows a success notice (title, message).
    property var notifySuccess: null
    ImportVocabularyDialog {
        id: importDialog
        model: root.model
        notifySuccess: root.notifySuccess
    }
    property alias importDialog: importDialog
    EditImportedSpellingDialog {
        id: spellingDialog
        model: root.model
    }
}

import QtQuick
import QtTest
import Ovelin.App

// The account page over a stand-in of its AccountScreen: the tabs (two, or
// three when Advanced is offered, a chosen Advanced shown as Profile), the
// profile card, "Save specialty", the open specialty list, the Setup tab's
// switches with the punctuation lock, "End impersonation" in the Advanced
// tab, "Log out" and what a logout says of the unsent dictations (its
// progress, then its question's dialog). Each control reaches the page's
// own action; the renders are kept in the artifacts folder.
Item {
    id: stage
    width: 900
    height: 760

    // The page's specialty filter: the labels holding the trimmed text in
    // any case, every label for no text or for the chosen label itself.
    function labelMatches(labels, chosen, text) {
        const query = text.trim().toLowerCase()
        if (query === "" || query === chosen.toLowerCase())
            return labels
        return labels.filter(l => l.toLowerCase().indexOf(query) >= 0)
    }

    QtObject {
        id: profile
        property string status: "data"
        property string displayName: "Jane Doe"
        property string emailLine: "jane.doe@clinic.health"
        property string cardInitial: "J"
        property string accountId: "4711"
        property bool supportToolsVisible: true
        property int retries: 0
        function retry() { retries += 1 }
    }
    QtObject {
        id: tools
        property bool showImpersonationControls: true
        property bool impersonating: true
        property string impersonatedEmail: "dr.okafor@clinic.health"
        property bool developerEnabled: false
        property bool crashTestVisible: false
        property bool busy: account.impersonationBusy
        property string searchText: ""
        property string usersState: "ready"
        property var matchRows: []
        property string moreLine: ""
        property bool cernerDemo: false
        function endImpersonation() { account.endImpersonation() }
        function setSearchText(t) {}
        function pickMatch(e) { account.note("pick " + e) }
        function submitSearch() {}
        function impersonate() {}
        function setCernerDemo(v) { account.note("demo " + v) }
        function testCrashReport() {}
    }
    QtObject {
        id: updateCheck
        property bool busy: false
        property string installedVersion: "0.6.82"
        property bool canCheck: true
        function run() {}
    }
    QtObject {
        id: account

        property var profile: profile
        property var developerTools: tools
        property bool loggingOut: false
        property string unsentProgress: ""
        property string unsentQuestion: ""
        property bool impersonationBusy: false
        property string selectedTab: "profile"
        property bool advancedTabOffered: false
        readonly property string shownTab: selectedTab === "advanced" && !advancedTabOffered ? "profile" : selectedTab
        property bool scratchpadOn: true
        property bool alwaysOnShown: true
        property bool alwaysOnValue: false
        property bool alwaysOnEnabled: true
        property string alwaysOnText: "Use the scratchpad for every dictation, in every app."
        property bool punctuationShown: true
        property bool punctuationEnabled: true
        property string punctuationText: "Punctuation lands only when you say it \u2014 \"comma\", \"period\", \"semicolon\". Nothing is added or rearranged for you."
        property bool punctuationOn: false
        property bool cleanUpOn: true
        property string micStartTriggers: "both"
        property string micStartTriggersLine: "Short tap toggles listen on/off; longer hold is press-to-talk."
        function setMicStartTriggers(m) { note("mic " + m) }
        property bool guidesShown: false
        property var guides: [{guide: "basics", title: "Dareduziv basics", icon: "\uf1c9",
                               description: "Learn to dictate, insert a macro, and move between fields."},
                              {guide: "flow", title: "Autofill", icon: "\ue877",
                               description: "Fill multiple macro fields by speaking naturally."},
                              {guide: "macro", title: "Macro", icon: "\ue873",
                               description: "Create reusable templates with custom placeholders."}]
        function replayGuide(g) { note("replay " + g) }
        property string specialtyStatus: "data"
        property var specialtyLabels: ["Cardiology", "Emergency Medicine", "Family Medicine", "Urology"]
        property string specialtySelected: "Cardiology"
        property bool specialtyCanSave: false
        property bool specialtySaving: false
        property string specialtyError: ""
        property var calls: []

        function note(call) { calls = calls.concat([call]) }
        function logout() { note("logout"); loggingOut = true }
        function staySignedIn() { note("staySignedIn"); unsentQuestion = "" }
        function signOutAndDelete() { note("signOutAndDelete"); unsentQuestion = "" }
        function endImpersonation() { note("endImpersonation"); impersonationBusy = true }
        function saveSpecialty() { note("saveSpecialty"); specialtySaving = true }
        function selectSpecialty(label) { note("select " + label); specialtySelected = label; specialtyCanSave = true }
        function retrySpecialty() { note("retrySpecialty") }
        function specialtyMatches(text) { return labelMatches(specialtyLabels, specialtySelected, text) }
        function selectTab(tab) { note("tab " + tab); selectedTab = tab }
        function onSpeakOwnPunctuationChanged(v) { note("punctuation " + v) }
        function onAutomaticCleanUpChanged(v) { note("cleanUp " + v) }
        function onScratchpadEnabledChanged(v) { note("scratchpad " + v) }
        function onScratchpadAlwaysOnChanged(v) { note("alwaysOn " + v) }
    }

    TestCase {
        name: "AccountPage"
        when: windowShown

        Component {
            id: pageComponent
            AccountPage {}
        }

        function findWhere(item, test) {
            if (test(item))
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findWhere(item.children[i], test)
                if (found !== null)
                    return found
            }
            return null
        }
        function findNamed(item, name) {
            return findWhere(item, i => i.objectName === name)
        }
        function findRow(item, label) {
            return findWhere(item, i => i.objectName === "specialtyRow" && i.modelData === label)
        }
        function shown(item) {
            for (let i = item; i !== null; i = i.parent) {
                if (!i.visible)
                    return false
            }
            return true
        }
        function save(item, name) {
            waitForRendering(item)
            grabImage(item).save(fixture.artifactsDir + "/" + name + ".png")
        }
        function newPage() {
            account.calls = []
            account.selectedTab = "profile"
            account.advancedTabOffered = false
            account.loggingOut = false
            account.unsentProgress = ""
            account.unsentQuestion = ""
            account.impersonationBusy = false
            account.specialtySaving = false
            account.specialtyCanSave = false
            account.specialtySelected = "Cardiology"
            account.punctuationEnabled = true
            const page = createTemporaryObject(pageComponent, stage, {width: 900, height: 760})
            verify(page !== null)
            return page
        }

        function test_logout() {
            const page = newPage()
            const button = findNamed(page, "logoutButton")
            verify(!button.visible)
            page.account = account
            verify(button.visible)
            compare(button.label, "Log out")
            verify(!button.isLoading)
            save(page, "account_page_logout")
            mouseClick(button)
            compare(account.calls, ["logout"])
            verify(button.isLoading)
            mouseClick(button)
            compare(account.calls, ["logout"])
        }

        // A logout says how far the posting of the unsent dictations got,
        // then asks in a dialog that only its two buttons close.
        function test_unsent_dictations_data() {
            return [{tag: "stay", button: "unsentStay", call: "staySignedIn"},
                    {tag: "sign_out", button: "unsentSignOut", call: "signOutAndDelete"}]
        }
        function test_unsent_dictations(data) {
            const page = newPage()
            page.account = account
            const progress = findNamed(page, "unsentProgress")
            verify(!shown(progress))
            account.unsentProgress = "Saved 1 of 2 dictations to your history…"
            verify(shown(progress))
            compare(progress.text, "Saved 1 of 2 dictations to your history…")
            account.unsentProgress = ""
            const dialog = page.unsentDialog
            verify(!dialog.visible)
            account.unsentQuestion = "2 dictations could not be saved to your history yet. They are kept on this "
                    + "computer and are saved as soon as the server takes them. If you sign out now, they will be deleted."
            tryVerify(() => dialog.opened)
            compare(findNamed(dialog.contentItem, "unsentQuestion").text, account.unsentQuestion)
            save(page, "account_unsent_dialog")
            keyClick(Qt.Key_Escape)
            mouseClick(stage, 5, 5)
            verify(dialog.visible)
            compare(account.calls, [])
            mouseClick(findNamed(dialog.footer, data.button))
            compare(account.calls, [data.call])
            tryVerify(() => !dialog.visible)
        }

        // The version beside "Log out" is the update service's running one.
        function test_installed_version() {
            const page = newPage()
            compare(findNamed(page, "installedVersion").text, "N/A")
            page.updateCheck = updateCheck
            compare(findNamed(page, "installedVersion").text, "0.6.82")
            // The policy's answer: the button, or the managed-updates line.
            verify(shown(findNamed(page, "checkForUpdates")))
            verify(!shown(findNamed(page, "updatesManaged")))
            updateCheck.canCheck = false
            verify(!shown(findNamed(page, "checkForUpdates")))
            verify(shown(findNamed(page, "updatesManaged")))
            updateCheck.canCheck = true
        }

        function test_tabs_data() {
            return [{tag: "profile", offered: false, tab: "profile", content: "accountProfileTab"},
                    {tag: "setup", offered: false, tab: "setup", content: "accountSetupTab"},
                    {tag: "advanced", offered: true, tab: "advanced", content: "accountAdvancedTab"},
                    {tag: "advanced_not_offered", offered: false, tab: "advanced", content: "accountProfileTab"}]
        }
        function test_tabs(data) {
            const page = newPage()
            page.account = account
            account.advancedTabOffered = data.offered
            compare(shown(findNamed(page, "tab_advanced")), data.offered)
            verify(shown(findNamed(page, "tab_profile")) && shown(findNamed(page, "tab_setup")))
            const pill = findNamed(page, "tab_" + data.tab)
            if (data.tab !== "profile" && shown(pill)) {
                mouseClick(pill)
                compare(account.calls, ["tab " + data.tab])
            } else {
                // Advanced chosen earlier, while it is no longer offered.
                account.selectTab(data.tab)
            }
            for (const content of ["accountProfileTab", "accountSetupTab", "accountAdvancedTab"])
                compare(shown(findNamed(page, content)), content === data.content, content)
            save(page, "account_tab_" + data.tag)
        }

        function test_profile_card() {
            const page = newPage()
            page.account = account
            compare(findNamed(page, "profileName").text, "Jane Doe")
            compare(findNamed(page, "profileEmail").text, "jane.doe@clinic.health")
            compare(findNamed(page, "profileInitial").text, "J")
            compare(findNamed(page, "profileAccountId").text, "Account ID: 4711")
            // A long identity is cut after two lines.
            const accountId = findNamed(page, "profileAccountId")
            const oneLine = accountId.height
            profile.accountId = "4711 ".repeat(80)
            tryVerify(() => accountId.lineCount > 2)
            verify(accountId.height < accountId.implicitHeight)
            fuzzyCompare(accountId.height, 2 * oneLine, 2)
            profile.accountId = "4711"
            profile.supportToolsVisible = false
            verify(!shown(findNamed(page, "profileAccountId")))
            profile.supportToolsVisible = true
            profile.status = "error"
            verify(shown(findNamed(page, "profileFailed")))
            // The card lays itself out again before the click.
            waitForRendering(page)
            mouseClick(findNamed(page, "profileRetry"))
            compare(profile.retries, 1)
            profile.status = "data"
        }

        function test_save_specialty() {
            const page = newPage()
            page.account = account
            const save_ = findNamed(page, "saveSpecialtyButton")
            compare(save_.label, "Save specialty")
            verify(!save_.interactive)
            mouseClick(save_)
            compare(account.calls, [])
            // The open list, filtered by typing, picks a row.
            const field = findNamed(page, "specialtyField")
            mouseClick(field)
            const picker = findNamed(page, "specialtyPicker")
            tryVerify(() => shown(picker.optionsBox))
            // Above the field, or from 8 px below the window's top when the
            // field is nearer the top, drawn over the page: the scrolling
            // tab area around the field does not cut it.
            tryVerify(() => picker.optionsBox.mapToItem(null, 0, 0).y
                      === Math.max(field.mapToItem(null, 0, 0).y - 6 - picker.optionsBox.height, 8))
            // Escape closes it; a tap on the still focused field opens it.
            keyClick(Qt.Key_Escape)
            verify(!shown(picker.optionsBox))
            verify(field.activeFocus)
            mouseClick(field)
            tryVerify(() => shown(picker.optionsBox))
            field.selectAll()
            keyClick(Qt.Key_M)
            keyClick(Qt.Key_E)
            keyClick(Qt.Key_D)
            tryCompare(picker, "options", ["Emergency Medicine", "Family Medicine"])
            save(page, "account_specialty_list_open")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(account.calls, ["select Family Medicine"])
            verify(!shown(picker.optionsBox))
            verify(!field.activeFocus)
            compare(field.text, "Family Medicine")
            verify(save_.interactive)
            // The keyboard goes on to the save the pick enabled, not to
            // the page behind.
            verify(save_.activeFocus, "the pick left the keyboard on " + Window.activeFocusItem)
            mouseClick(save_)
            compare(account.calls, ["select Family Medicine", "saveSpecialty"])
            verify(save_.isLoading)
        }

        function test_no_matching_specialty() {
            const page = newPage()
            page.account = account
            mouseClick(findNamed(page, "specialtyField"))
            keyClick(Qt.Key_Q)
            keyClick(Qt.Key_Q)
            tryVerify(() => shown(findNamed(findNamed(page, "specialtyPicker").optionsBox, "noMatchingSpecialties")))
            keyClick(Qt.Key_Return)
            compare(account.calls, [])
        }

        // A press outside the field and the list closes it, also on a bare
        // background that takes no focus; the list opens again after.
        function test_press_outside_closes_the_list() {
            const picker = createTemporaryObject(pickerComponent, stage, {
                x: 100, y: 500, width: 300, labels: ["Cardiology", "Urology"], selected: "Cardiology"})
            mouseClick(picker.field)
            tryVerify(() => shown(picker.optionsBox))
            mouseClick(stage, 5, 5)
            tryVerify(() => !shown(picker.optionsBox))
            verify(!picker.open)
            mouseClick(picker.field)
            tryVerify(() => shown(picker.optionsBox))
        }

        // Tab and Shift+Tab close the list, give the keyboard away and bring
        // the chosen label back over what was typed.
        function test_tab_closes_the_list_data() {
            return [{tag: "tab", modifiers: Qt.NoModifier}, {tag: "shift_tab", modifiers: Qt.ShiftModifier}]
        }
        function test_tab_closes_the_list(data) {
            const picker = createTemporaryObject(pickerComponent, stage, {
                x: 100, y: 500, width: 300, labels: ["Cardiology", "Urology"], selected: "Cardiology"})
            mouseClick(picker.field)
            tryVerify(() => shown(picker.optionsBox))
            keyClick("u")
            keyClick(Qt.Key_Tab, data.modifiers)
            tryVerify(() => !shown(picker.optionsBox))
            verify(!picker.field.activeFocus)
            compare(picker.field.text, "Cardiology")
        }

        // Losing the focus closes the list only at the end of that frame:
        // a field that has the focus again by then keeps the list and what
        // was typed; one that stays without it closes the list and shows
        // the chosen label again.
        function test_a_focus_lost_for_a_moment_keeps_the_list() {
            const picker = createTemporaryObject(pickerComponent, stage, {
                x: 100, y: 500, width: 300, labels: ["Cardiology", "Urology"], selected: "Cardiology"})
            mouseClick(picker.field)
            tryVerify(() => shown(picker.optionsBox))
            keyClick("u")
            picker.field.focus = false
            picker.field.forceActiveFocus()
            wait(0)
            verify(picker.open)
            compare(picker.field.text, "u")

            picker.field.focus = false
            verify(picker.open, "closed before the frame ended")
            tryVerify(() => !picker.open)
            compare(picker.field.text, "Cardiology")
        }

        // Closed with Escape over typed text, the list opens again (arrow
        // key, tap, arrow button) filtered by that text, not with every row.
        function test_reopened_list_keeps_the_typed_filter_data() {
            return [{tag: "arrow_key"}, {tag: "tap"}, {tag: "arrow_button"}]
        }
        function test_reopened_list_keeps_the_typed_filter(data) {
            const offered = ["Cardiology", "Neurology", "Urology"]
            const picker = createTemporaryObject(pickerComponent, stage, {
                x: 100, y: 500, width: 300, labels: offered, selected: "Cardiology",
                filter: text => labelMatches(offered, "Cardiology", text)})
            mouseClick(picker.field)
            tryVerify(() => shown(picker.optionsBox))
            picker.field.selectAll()
            keyClick("u")
            keyClick("r")
            compare(picker.options, ["Neurology", "Urology"])
            keyClick(Qt.Key_Escape)
            verify(!picker.open)
            if (data.tag === "arrow_key")
                keyClick(Qt.Key_Down)
            else if (data.tag === "tap")
                mouseClick(picker.field)
            else
                mouseClick(findNamed(picker, "specialtyToggle"))
            tryVerify(() => shown(picker.optionsBox))
            compare(picker.field.text, "ur")
            compare(picker.options, ["Neurology", "Urology"])
        }

        // By the keyboard and over the bus: an arrow key's highlight is told
        // (the field keeps the keyboard), the arrow button tells whether the
        // list is open, and a pick with nothing to save after it leaves
        // the keyboard on the arrow button.
        function test_the_list_is_told_to_a_screen_reader() {
            const labels = ["Cardiology", "Neurology", "Urology"]
            const chosen = []
            const picker = createTemporaryObject(pickerComponent, stage, {
                x: 100, y: 500, width: 300, labels: labels, selected: "Cardiology",
                filter: text => labelMatches(labels, "Cardiology", text),
                choose: label => chosen.push(label)})
            const toggle = findNamed(picker, "specialtyToggle")
            compare(accessibility.name(toggle), "Open specialties")
            verify(accessibility.states(toggle).indexOf("expandable") >= 0)
            verify(accessibility.states(toggle).indexOf("expanded") < 0)
            accessibility.listen(findNamed(picker, "specialtyHighlightAnnouncer"))
            picker.field.forceActiveFocus(Qt.TabFocusReason)
            tryVerify(() => shown(picker.optionsBox))
            verify(accessibility.states(toggle).indexOf("expanded") >= 0)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(accessibility.heard(), ["Neurology", "Urology", "Urology"])
            compare(accessibility.description(findNamed(picker, "specialtyHighlightAnnouncer")), "3 of 3")
            verify(picker.field.activeFocus)
            keyClick(Qt.Key_Return)
            compare(chosen, ["Urology"])
            verify(toggle.activeFocus, "the pick left the keyboard on " + Window.activeFocusItem)
            verify(accessibility.states(toggle).indexOf("expanded") < 0)
        }

        // An arrow key brings the highlighted row to the list's top, as far
        // as the list scrolls (ten rows of 44 in a 280 list: at most 176).
        function test_arrow_keys_scroll_the_highlighted_row_to_the_top() {
            const many = ["Allergy", "Anesthesiology", "Cardiology", "Dermatology", "Emergency Medicine",
                          "Family Medicine", "Neurology", "Oncology", "Pediatrics", "Urology"]
            const picker = createTemporaryObject(pickerComponent, stage, {
                x: 100, y: 700, width: 300, labels: many, selected: "Cardiology",
                filter: text => labelMatches(many, "Cardiology", text)})
            mouseClick(picker.field)
            tryVerify(() => shown(picker.optionsBox))
            const rows = findNamed(picker.optionsBox, "specialtyRows")
            compare(picker.highlighted, 2)
            keyClick(Qt.Key_Down)
            compare(picker.highlighted, 3)
            tryCompare(rows, "contentY", 3 * 44)
            for (let i = 0; i < 6; ++i)
                keyClick(Qt.Key_Down)
            compare(picker.highlighted, 9)
            tryCompare(rows, "contentY", 10 * 44 - 264)
            keyClick(Qt.Key_Up)
            tryCompare(rows, "contentY", 10 * 44 - 264)
            for (let i = 0; i < 8; ++i)
                keyClick(Qt.Key_Up)
            compare(picker.highlighted, 0)
            tryCompare(rows, "contentY", 0)
        }

        // The offered specialties change while the list is open (a reload):
        // the rows follow, filtered by the field's text.
        function test_open_list_follows_new_specialties() {
            const page = newPage()
            page.account = account
            const picker = findNamed(page, "specialtyPicker")
            mouseClick(findNamed(page, "specialtyField"))
            tryVerify(() => shown(picker.optionsBox))
            keyClick("o")
            keyClick("l")
            compare(picker.options, ["Cardiology", "Urology"])
            const offered = account.specialtyLabels
            account.specialtyLabels = ["Neurology", "Pediatrics", "Urology"]
            compare(picker.options, ["Neurology", "Urology"])
            account.specialtyLabels = offered
        }

        // The list opens 6 px above the field, as wide as the field (at
        // least 200), its height from its rows (44 each and 16, between 48
        // and 280); with no room above it stays 8 px below the window's top,
        // over the field, and it never leaves the window sideways. A row
        // clicked where it is drawn is picked.
        Component {
            id: pickerComponent
            ClinicalFieldPicker {}
        }
        function test_specialty_list_placement_data() {
            const four = ["Cardiology", "Emergency Medicine", "Family Medicine", "Urology"]
            const many = ["Allergy", "Anesthesiology", "Cardiology", "Dermatology", "Emergency Medicine",
                          "Family Medicine", "Neurology", "Oncology", "Pediatrics", "Urology"]
            return [{tag: "room_above", x: 100, y: 500, width: 300, labels: four, typed: "",
                     top: 500 - 6 - 192, left: 100, listWidth: 300, listHeight: 192},
                    {tag: "no_room_above", x: 100, y: 60, width: 300, labels: four, typed: "",
                     top: 8, left: 100, listWidth: 300, listHeight: 192},
                    {tag: "right_edge", x: 700, y: 500, width: 300, labels: four, typed: "",
                     top: 302, left: stage.width - 300, listWidth: 300, listHeight: 192},
                    {tag: "narrow_field", x: 20, y: 500, width: 120, labels: four, typed: "",
                     top: 302, left: 20, listWidth: 200, listHeight: 192},
                    {tag: "many_rows", x: 100, y: 700, width: 300, labels: many, typed: "",
                     top: 700 - 6 - 280, left: 100, listWidth: 300, listHeight: 280},
                    {tag: "no_match", x: 100, y: 500, width: 300, labels: four, typed: "qq",
                     top: 500 - 6 - 48, left: 100, listWidth: 300, listHeight: 48},
                    // The page scrolled under the open list: it follows
                    // the field, and keeps to the window's top.
                    {tag: "field_moved_up", x: 100, y: 500, movedTo: 60, width: 300, labels: four, typed: "",
                     top: 8, left: 100, listWidth: 300, listHeight: 192}]
        }
        function test_specialty_list_placement(data) {
            const chosen = []
            const picker = createTemporaryObject(pickerComponent, stage, {
                x: data.x, y: data.y, width: data.width, labels: data.labels, selected: "Cardiology",
                filter: text => labelMatches(data.labels, "Cardiology", text),
                choose: label => chosen.push(label)})
            verify(picker !== null)
            mouseClick(picker.field)
            tryVerify(() => shown(picker.optionsBox))
            for (const key of data.typed)
                keyClick(key)
            if (data.movedTo !== undefined)
                picker.y = data.movedTo
            tryCompare(picker.optionsBox, "height", data.listHeight)
            tryVerify(() => picker.optionsBox.mapToItem(null, 0, 0).y === data.top,
                      5000, "the list's top is at " + picker.optionsBox.mapToItem(null, 0, 0).y)
            compare(picker.optionsBox.mapToItem(null, 0, 0).x, data.left)
            compare(picker.optionsBox.width, data.listWidth)
            save(picker.optionsBox, "account_specialty_list_" + data.tag)
            if (data.typed !== "")
                return
            const row = findRow(picker.optionsBox, data.labels[1])
            mouseClick(row)
            compare(chosen, [data.labels[1]])
            verify(!shown(picker.optionsBox))
        }

        // A pick drops the focus itself: the label chosen in that frame
        // stays in the field, though `selected` has not followed yet.
        function test_a_label_picked_by_the_keyboard_stays_in_the_field() {
            const labels = ["Cardiology", "Emergency Medicine", "Family Medicine", "Urology"]
            const chosen = []
            const picker = createTemporaryObject(pickerComponent, stage, {
                x: 100, y: 500, width: 300, labels: labels, selected: "Cardiology",
                filter: text => labelMatches(labels, "Cardiology", text),
                choose: label => chosen.push(label)})
            mouseClick(picker.field)
            tryVerify(() => shown(picker.optionsBox))
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(chosen, ["Emergency Medicine"])
            let frameEnded = false
            Qt.callLater(() => { frameEnded = true })
            tryVerify(() => frameEnded)
            compare(picker.field.text, "Emergency Medicine")
            verify(!shown(picker.optionsBox))
        }

        function test_setup_switches_data() {
            return [{tag: "scratchpad", tile: "scratchpadTile", call: "scratchpad false"},
                    {tag: "always_on", tile: "alwaysOnTile", call: "alwaysOn true"},
                    {tag: "punctuation", tile: "punctuationTile", call: "punctuation true"},
                    {tag: "clean_up", tile: "cleanUpTile", call: "cleanUp false"}]
        }
        function test_setup_switches(data) {
            const page = newPage()
            page.account = account
            account.selectTab("setup")
            account.calls = []
            waitForRendering(page)
            const tile = findNamed(page, data.tile)
            verify(shown(tile))
            const toggle = findNamed(tile, "tileSwitch")
            mouseClick(toggle)
            compare(account.calls, [data.call])
            // The keyboard: Space on the focused switch.
            keyClick(Qt.Key_Space)
            compare(account.calls, [data.call, data.call])
        }

        function test_mic_start_triggers() {
            const page = newPage()
            page.account = account
            account.selectTab("setup")
            account.calls = []
            waitForRendering(page)
            verify(findNamed(page, "micTrigger_both").selected)
            mouseClick(findNamed(page, "micTrigger_tap"))
            compare(account.calls, ["mic tap"])
            compare(findNamed(page, "micStartTriggersLine").text,
                    "Short tap toggles listen on/off; longer hold is press-to-talk.")
            // A choice of one, read with its tooltip; chosen by its Press,
            // or by Space once Tab reaches it.
            const hold = findNamed(page, "micTrigger_pressHold")
            compare(accessibility.role(hold), Accessible.RadioButton)
            compare(accessibility.description(hold),
                    "Hold Record to dictate; release to stop. Short taps are ignored.")
            verify(accessibility.states(findNamed(page, "micTrigger_both")).indexOf("checked") >= 0)
            verify(accessibility.press(hold))
            compare(account.calls, ["mic tap", "mic pressHold"])
            const both = findNamed(page, "micTrigger_both")
            verify(both.activeFocusOnTab)
            both.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(account.calls, ["mic tap", "mic pressHold", "mic both"])
        }

        function test_locked_punctuation() {
            const page = newPage()
            page.account = account
            account.selectTab("setup")
            account.calls = []
            waitForRendering(page)
            account.punctuationEnabled = false
            account.punctuationText = "Punctuation lands only when you say it.\nSet by your clinic"
            const tile = findNamed(page, "punctuationTile")
            const toggle = findNamed(tile, "tileSwitch")
            verify(!toggle.interactive)
            mouseClick(toggle)
            compare(account.calls, [])
            verify(findNamed(tile, "tileText").text.endsWith("\nSet by your clinic"))
            verify(findNamed(tile, "betaBadge") !== null)
            save(page, "account_setup_punctuation_locked")
        }

        // The punctuation tile's "Beta" pill: its card shows while the
        // pointer is over the pill and goes when it leaves. The message
        // names the rating control by its own label.
        function test_beta_badge_card() {
            const page = newPage()
            page.account = account
            account.selectTab("setup")
            waitForRendering(page)
            const badge = findNamed(findNamed(page, "punctuationTile"), "betaBadge")
            verify(!shown(badge.card))
            mouseMove(badge, badge.width / 2, badge.height / 2)
            tryVerify(() => shown(badge.card))
            compare(badge.Accessible.name, "Beta. This is still in beta, so some things may not work as expected. "
                    + "Please leave us feedback with \"Rate this dictation\" after a session.")
            save(page, "account_setup_beta_card")
            mouseMove(page, 5, page.height - 5)
            tryVerify(() => !shown(badge.card))
        }

        // Only once guided onboarding is offered; each row replays its
        // guide.
        function test_guided_tours() {
            const page = newPage()
            page.account = account
            account.guidesShown = false
            account.selectTab("setup")
            account.calls = []
            waitForRendering(page)
            verify(!shown(findNamed(page, "guidedToursSection")))
            account.guidesShown = true
            const section = findNamed(page, "guidedToursSection")
            verify(shown(section))
            // Scrolled into view, once the tab's height took the section.
            waitForRendering(page)
            const content = findNamed(page, "accountTabContent")
            const bottom = section.mapToItem(content.contentItem, 0, section.height).y
            content.contentY = Math.max(0, Math.min(content.contentHeight - content.height, bottom - content.height))
            verify(section.mapToItem(content, 0, 0).y >= 0, "the section is taller than the tab's area")
            waitForRendering(page)
            mouseClick(findNamed(findNamed(section, "guideRow_macro"), "replayGuide"))
            mouseClick(findNamed(findNamed(section, "guideRow_basics"), "replayGuide"))
            compare(account.calls, ["replay macro", "replay basics"])
            save(page, "account_setup_guided_tours")
            account.guidesShown = false
        }

        // The impersonation search's list: the loading row, the no-match
        // message instead of the box, or the rows with the chosen one
        // checked and the line for the matches not shown.
        function test_impersonation_list_data() {
            const rows = [{email: "a.lee@clinic.health", selected: false},
                          {email: "b.ng@clinic.health", selected: true}]
            return [{tag: "loading", state: "loading", rows: [], more: "", loading: true, none: false},
                    {tag: "no_match", state: "ready", rows: [], more: "", loading: false, none: true},
                    {tag: "rows", state: "ready", rows: rows, more: "Showing 2 of 57. Keep typing to narrow.",
                     loading: false, none: false}]
        }
        function test_impersonation_list(data) {
            tools.impersonating = false
            tools.usersState = data.state
            tools.matchRows = data.rows
            tools.moreLine = data.more
            const page = newPage()
            page.account = account
            account.advancedTabOffered = true
            account.selectTab("advanced")
            account.calls = []
            waitForRendering(page)
            const loading = findNamed(page, "usersLoading")
            compare(shown(loading), data.loading)
            compare(findWhere(loading, i => i.text !== undefined).text, "Loading users\u2026")
            compare(shown(findNamed(page, "noMatches")), data.none)
            compare(shown(findNamed(page, "matchBox")), data.rows.length > 0)
            compare(shown(findNamed(page, "moreMatchesLine")), data.more !== "")
            for (const row of data.rows) {
                const item = findWhere(page, i => i.objectName === "matchRow" && i.modelData.email === row.email)
                compare(shown(findNamed(item, "matchCheck")), row.selected, row.email)
            }
            if (data.rows.length > 0) {
                mouseClick(findWhere(page, i => i.objectName === "matchRow"
                                     && i.modelData.email === data.rows[0].email))
                compare(account.calls, ["pick " + data.rows[0].email])
            }
            save(page, "account_advanced_users_" + data.tag)
            tools.impersonating = true
            tools.usersState = "ready"
            tools.matchRows = []
            tools.moreLine = ""
        }

        // The developer's demo switch hands the new value to the tools and
        // keeps showing the stored one until the tools change it.
        function test_cerner_demo_tile() {
            tools.developerEnabled = true
            const page = newPage()
            page.account = account
            account.advancedTabOffered = true
            account.selectTab("advanced")
            account.calls = []
            waitForRendering(page)
            const tile = findNamed(page, "cernerDemoTile")
            verify(shown(tile))
            const toggle = findNamed(tile, "tileSwitch")
            mouseClick(toggle)
            compare(account.calls, ["demo true"])
            verify(!toggle.value)
            tools.cernerDemo = true
            verify(toggle.value)
            mouseClick(toggle)
            compare(account.calls, ["demo true", "demo false"])
            tools.cernerDemo = false
            tools.developerEnabled = false
        }

        function test_end_impersonation() {
            const page = newPage()
            page.account = account
            account.advancedTabOffered = true
            mouseClick(findNamed(page, "tab_advanced"))
            waitForRendering(page)
            const button = findNamed(page, "endImpersonationButton")
            verify(shown(button))
            compare(button.label, "End impersonation")
            save(page, "account_advanced_impersonating")
            mouseClick(button)
            compare(account.calls, ["tab advanced", "endImpersonation"])
            verify(button.isLoading)
        }
    }
}

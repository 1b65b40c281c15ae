import QtQuick
import QtTest
import Ovelin.App

// The account page over a stand-in of its AccountScreen: the tabs (two, or
// three when Advanced is offered, a chosen Advanced shown as Profile), the
// profile card, "Save specialty", the open specialty list, the Setup tab's
// switches with the punctuation lock, "End impersonation" in the Advanced
// tab and "Log out". Each control reaches the page's own action; the
// renders are kept in the artifacts folder.
Item {
    id: stage
    width: 900
    height: 760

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
        function pickMatch(e) {}
        function submitSearch() {}
        function impersonate() {}
        function setCernerDemo(v) {}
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
        function endImpersonation() { note("endImpersonation"); impersonationBusy = true }
        function saveSpecialty() { note("saveSpecialty"); specialtySaving = true }
        function selectSpecialty(label) { note("select " + label); specialtySelected = label; specialtyCanSave = true }
        function retrySpecialty() { note("retrySpecialty") }
        function specialtyMatches(text) {
            return specialtyLabels.filter(l => l.toLowerCase().indexOf(text.toLowerCase()) >= 0)
        }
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
            tryVerify(() => shown(findNamed(page, "specialtyOptions")))
            keyClick(Qt.Key_M)
            keyClick(Qt.Key_E)
            keyClick(Qt.Key_D)
            tryCompare(findNamed(page, "specialtyPicker"), "options", ["Emergency Medicine", "Family Medicine"])
            save(page, "account_specialty_list_open")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(account.calls, ["select Family Medicine"])
            verify(!shown(findNamed(page, "specialtyOptions")))
            verify(save_.interactive)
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
            tryVerify(() => shown(findNamed(page, "noMatchingSpecialties")))
            keyClick(Qt.Key_Return)
            compare(account.calls, [])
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

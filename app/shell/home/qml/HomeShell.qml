import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The frame of the signed-in application: the loading screen until the
// home preload completes, then the banners, the top bar, the current
// branch page (each branch keeps its pages while another is shown, but for
// the developer screen, which closes when it is left), the engine start-up
// page over it while the speech engine starts, the dictation panel, and the
// search shortcuts of the history and dictionary pages. The guided tours'
// layer lies over all of it but the dialogs.
Rectangle {
    id: homeShell

    property var shell: null
    readonly property var router: shell ? shell.router : null
    readonly property var home: shell ? shell.home : null
    readonly property int branchIndex: router !== null ? router.branchIndex : 0
    readonly property string locationPath: router !== null ? router.locationPath : ""
    readonly property alias routeScope: routeScope
    readonly property alias assistantPopover: assistantPopover
    readonly property var macroScreens: shell !== null ? shell.macros : null
    readonly property alias macroPanel: macroPanel
    property bool tabIndexPending: false

    objectName: "homeShell"
    color: Styles.pageBackground

    // The shell tab index follows the branch shown once that frame is drawn.
    onBranchIndexChanged: tabIndexPending = true
    Connections {
        target: homeShell.Window.window
        enabled: homeShell.tabIndexPending
        function onFrameSwapped() {
            homeShell.tabIndexPending = false
            if (homeShell.shell !== null && homeShell.branchIndex >= 0
                    && homeShell.shell.shellTabIndex.value !== homeShell.branchIndex)
                homeShell.shell.shellTabIndex.value = homeShell.branchIndex
        }
    }

    LoadingScreen {
        anchors.fill: parent
        visible: homeShell.home !== null && !homeShell.home.preloadDone
        message: "Loading your workspace…"
    }

    ColumnLayout {
        id: column

        anchors.fill: parent
        spacing: 0
        visible: homeShell.home !== null && homeShell.home.preloadDone

        ConnectivityBanner {
            objectName: "connectivityBanner"
            Layout.fillWidth: true
            model: homeShell.shell !== null ? homeShell.shell.connectivity : null
        }
        ImpersonationBanner {
            Layout.fillWidth: true
            visible: homeShell.home !== null && homeShell.home.showImpersonationBanner
            email: homeShell.home !== null ? homeShell.home.impersonatedEmail : ""
            endAction: () => {
                if (homeShell.shell !== null && homeShell.shell.account !== null)
                    homeShell.shell.account.endImpersonation()
            }
        }
        HomeTopBar {
            Layout.fillWidth: true
            router: homeShell.router
            home: homeShell.home
            assistantPopover: assistantPopover
            onHelpRequested: helpDialog.open()
        }
        RouteFocusScope {
            id: routeScope

            objectName: "shellRouteScope"
            Layout.fillWidth: true
            Layout.fillHeight: true
            routeKey: homeShell.branchIndex + ":" + (homeShell.router !== null ? homeShell.router.matchedPath : "")
            pageName: homeShell.router !== null ? homeShell.router.pageTitle : ""

            StackLayout {
                anchors.fill: parent
                currentIndex: Math.max(0, homeShell.branchIndex)

                Item {
                    objectName: "branchDictate"
                    HomeDashboard {
                        id: dashboard

                        anchors.fill: parent
                        visible: homeShell.router !== null && homeShell.router.branchPages[0] === "home"
                        home: homeShell.home
                        hotkeySettings: homeShell.shell !== null ? homeShell.shell.hotkeySettings : null
                        handheldCard: homeShell.shell !== null ? homeShell.shell.handheldMicCard : null
                        dictionary: homeShell.shell !== null ? homeShell.shell.dictionary : null
                        router: homeShell.router
                        macroScreens: homeShell.macroScreens
                        guides: homeShell.shell !== null ? homeShell.shell.homeGuides : null
                        healthCard: homeShell.shell !== null ? homeShell.shell.healthCard : null
                        history: homeShell.shell !== null ? homeShell.shell.history : null
                        updateBanner: homeShell.shell !== null ? homeShell.shell.updateBanner : null
                        remoteSessionBanners: homeShell.shell !== null ? homeShell.shell.remoteSessionBanners : null
                        onOpenMacro: routeId => macroPanel.openMacro(routeId)
                        active: homeShell.visible && visible && homeShell.branchIndex === 0
                    }
                    // The handheld-microphone page while its route is shown:
                    // made on entry, so that it holds the buttons only then.
                    Loader {
                        id: handheldPage
                        objectName: "handheldMicPage"
                        anchors.fill: parent
                        readonly property var pageModel: homeShell.shell !== null ? homeShell.shell.handheldMic : null
                        active: pageModel !== null && homeShell.branchIndex === 0 && homeShell.router !== null
                                && homeShell.router.branchPages[0] === "handheld-microphone-settings"
                        sourceComponent: HandheldMicCustomizationPage {
                            model: handheldPage.pageModel
                            router: homeShell.router
                        }
                    }
                    // The Audio Settings page while its route is shown.
                    Loader {
                        id: audioSettingsPage
                        objectName: "audioSettingsPage"
                        readonly property bool shown: homeShell.router !== null
                                                      && homeShell.router.branchPages[0] === "audio-settings"
                                                      && homeShell.shell.audioSettings !== null
                        anchors.fill: parent
                        active: shown
                        visible: shown
                        sourceComponent: AudioSettingsScreen {
                            model: homeShell.shell.audioSettings
                            // Back to the previous page, else home.
                            backHandler: () => {
                                const router = homeShell.router
                                const before = router.locationPath
                                router.pop()
                                if (router.locationPath === before)
                                    router.goTo("/")
                            }
                        }
                    }
                    PlaceholderPage {
                        anchors.fill: parent
                        visible: !dashboard.visible && !handheldPage.active && !audioSettingsPage.visible
                        title: homeShell.router !== null ? homeShell.router.branchTitles[0] : ""
                    }
                }
                // The settings area: the "Customize" frame around the page
                // of its route. The hotkey settings show while their route
                // is shown; a recording in progress stays open when the page
                // is left, the global hotkeys paused until it is cancelled or
                // saved.
                SettingsShell {
                    id: settingsShell
                    locationPath: homeShell.branchIndex === 1 ? homeShell.locationPath : "/settings/dareduziv"
                    pageName: homeShell.branchIndex === 1 && homeShell.router !== null ? homeShell.router.pageTitle : ""
                    navigate: route => homeShell.router.goTo(route)
                    backHandler: () => homeShell.router.goTo("/")
                    Loader {
                        id: settingsPage
                        objectName: "hotkeySettingsPage"
                        readonly property var settings: homeShell.shell !== null ? homeShell.shell.hotkeySettings : null
                        readonly property var dictionary: homeShell.shell !== null ? homeShell.shell.dictionary : null
                        // The pages scroll themselves within the pane's height.
                        width: parent.width
                        height: settingsShell.contentBox.height
                        active: homeShell.branchIndex === 1
                        readonly property string page: homeShell.router !== null ? homeShell.router.branchPages[1] : ""
                        sourceComponent: dictionary !== null && page === "personal-dictionary" ? dictionaryPage
                                         : settings !== null && page === "dareduziv-preferences" ? hotkeySettingsScreen
                                         : homeShell.macroScreens !== null && page === "macro-library" ? macroLibraryPage
                                         : homeShell.macroScreens !== null && page === "macro-editor" ? macroFormPage
                                         : settingsPlaceholder
                    }
                }
                // The developer screen, opened while its route is shown and
                // closed when it is left: its hotkeys are taken only while
                // it is there, and nothing survives between openings.
                Loader {
                    objectName: "textAutomationTestPage"
                    readonly property var screens: homeShell.shell !== null ? homeShell.shell.textAutomationTest : null
                    active: homeShell.branchIndex === 2
                    sourceComponent: screens !== null ? testScreen : testPlaceholder
                }
                CenteredPageFrame {
                    locationPath: homeShell.branchIndex === 3 ? homeShell.locationPath : "/account"
                    pageName: homeShell.branchIndex === 3 && homeShell.router !== null ? homeShell.router.pageTitle : ""
                    AccountPage {
                        anchors.fill: parent
                        router: homeShell.router
                        systemCheck: homeShell.shell !== null ? homeShell.shell.systemCheck : null
                        updateCheck: homeShell.shell !== null ? homeShell.shell.updateCheck : null
                        account: homeShell.shell !== null ? homeShell.shell.account : null
                    }
                }
                CenteredPageFrame {
                    locationPath: homeShell.branchIndex === 4 ? homeShell.locationPath : "/dareduziv-history"
                    pageName: homeShell.branchIndex === 4 && homeShell.router !== null ? homeShell.router.pageTitle : ""
                    Loader {
                        anchors.fill: parent
                        readonly property string page: homeShell.router !== null ? homeShell.router.branchPages[4] : ""
                        readonly property bool ready: homeShell.shell !== null && homeShell.shell.history !== null
                        sourceComponent: page === "session-not-found" ? notFound
                                         : ready && page === "dareduziv-history" ? historyPage
                                         : ready && page === "session-detail" ? sessionPage
                                         : historyPlaceholder
                    }
                }
                // Built on the branch's first visit, then kept with its
                // search and selection. Set once, never bound: a binding on
                // `active` that its own change handler feeds is a loop.
                Loader {
                    readonly property bool shown: homeShell.branchIndex === 5
                    active: false
                    onShownChanged: if (shown) active = true
                    Component.onCompleted: if (shown) active = true
                    sourceComponent: VoiceCommandsScreen {
                        router: homeShell.router
                    }
                }
            }
            // Over the pages while the speech engine starts or restarts.
            EngineStartupScreen {
                anchors.fill: parent
                model: homeShell.home !== null ? homeShell.home.dareduzivPanel : null
            }
        }
        HomeDareduzivPanel {
            id: dareduzivPanel
            Layout.fillWidth: true
            visible: !homeShell.locationPath.endsWith("/handheld-microphone")
            model: homeShell.home !== null ? homeShell.home.dareduzivPanel : null
            home: homeShell.home
            router: homeShell.router
        }
    }
    Component {
        id: hotkeySettingsScreen
        HotkeySettingsScreen {
            model: homeShell.shell.hotkeySettings
            // Editing waits while a dictation runs, its stop included.
            Binding {
                target: homeShell.shell.hotkeySettings
                property: "dictationBusy"
                value: homeShell.home !== null && homeShell.home.dictationInProgress
            }
        }
    }
    Component {
        id: dictionaryPage
        PersonalDictionaryPage {
            model: homeShell.shell.dictionary
            notify: message => homeShell.shell.showSnackbar("danger", message, "")
            notifySuccess: (title, message) => homeShell.shell.showSnackbar("success", title, message)
        }
    }
    Component {
        id: macroLibraryPage
        MacroLibraryScreen {
            screens: homeShell.macroScreens
            onOpenEditor: routeId => macroPanel.openMacro(routeId)
        }
    }
    Component {
        id: macroFormPage
        MacroFormPage {
            screens: homeShell.macroScreens
            router: homeShell.router
            hotkeySettings: homeShell.shell !== null ? homeShell.shell.hotkeySettings : null
            routeId: homeShell.locationPath.substring("/settings/macros/".length)
        }
    }
    // The macro form over the current page, opened from the library.
    MacroEditorPanel {
        id: macroPanel
        screens: homeShell.macroScreens
        router: homeShell.router
        hotkeySettings: homeShell.shell !== null ? homeShell.shell.hotkeySettings : null
    }
    // The panel closed over the library: the keyboard goes back to the
    // macro's row there (the rows drawn anew by a save included).
    Connections {
        target: macroPanel
        function onClosed() {
            const page = settingsPage.item
            if (page !== null && page.editorClosed !== undefined)
                page.editorClosed()
        }
    }
    Component {
        id: settingsPlaceholder
        PlaceholderPage { title: homeShell.router !== null ? homeShell.router.branchTitles[1] : "" }
    }
    Component {
        id: notFound
        SessionNotFoundPage {}
    }
    Component {
        id: testScreen
        TextAutomationTestScreen {
            id: opened
            objectName: "textAutomationTestScreen"
            Component.onCompleted: model = homeShell.shell.textAutomationTest.open(opened)
        }
    }
    Component {
        id: testPlaceholder
        PlaceholderPage { title: homeShell.router !== null ? homeShell.router.branchTitles[2] : "" }
    }
    Component {
        id: historyPage
        HistoryScreen {
            objectName: "historyScreen"
            model: homeShell.shell.history
            backHandler: () => homeShell.router.goTo("/")
        }
    }
    // A page per session location: its model is made from the navigation's
    // session when the page is, and goes with it.
    Component {
        id: sessionPage
        Loader {
            id: sessionLoader
            readonly property string location: homeShell.locationPath
            property QtObject details: null
            // Another session's page, not a visit to another branch.
            onLocationChanged: {
                if (location.startsWith("/dareduziv-history/sessions/"))
                    details = homeShell.shell.history.openDetails()
            }
            Component.onCompleted: details = homeShell.shell.history.openDetails()
            sourceComponent: details !== null ? sessionDetails : notFound
            Component {
                id: sessionDetails
                SessionDetailsScreen {
                    objectName: "sessionDetailsScreen"
                    model: sessionLoader.details
                    ratingDialogs: homeShell.shell.history.ratingDialogs
                    backHandler: () => homeShell.router.pop()
                }
            }
        }
    }
    Component {
        id: historyPlaceholder
        PlaceholderPage { title: homeShell.router !== null ? homeShell.router.branchTitles[4] : "" }
    }

    // The update dialogs the update banner and the home check open.
    UpdateDialogHost {
        objectName: "updateDialogHost"
        dialogs: homeShell.shell !== null ? homeShell.shell.updateDialogs : null
        backdrop: homeShell
    }

    OutageBanner {
        objectName: "outageBanner"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 48
        z: 700
        model: homeShell.shell !== null && homeShell.home !== null && homeShell.home.preloadDone
               ? homeShell.shell.outageBanner : null
    }

    // Live while their pages are the current route.
    SearchShortcuts {
        objectName: "searchShortcuts"
        locationPath: homeShell.visible ? homeShell.locationPath : ""
        // The history search shows the history page's dialog.
        handlers: homeShell.shell !== null ? homeShell.shell.search : null
    }

    // The dictation's changes said to a screen reader, on every page.
    LiveAnnouncer {
        id: dictationAnnouncer
        objectName: "dictationAnnouncer"
    }
    Connections {
        target: homeShell.home !== null ? homeShell.home.dareduzivPanel : null
        function onAnnouncement(words) { dictationAnnouncer.say(words) }
    }

    Item {
        id: overlayHost

        anchors.fill: parent
        z: 800
    }
    OnboardingTourLayer {
        id: tourLayer

        readonly property var tours: homeShell.shell !== null ? homeShell.shell.tours : null

        anchors.fill: parent
        z: 700
        behind: column
        view: tours !== null ? tours.view : null
        practiceText: tours !== null ? tours.practiceText : ""
        earlierText: tours !== null ? tours.earlierText : ""
        formSegments: tours !== null ? tours.formSegments : []
        editorText: tours !== null ? tours.editorText : ""
        flowPhase: tours !== null ? tours.flowPhase : "waiting"
        flowTranscript: tours !== null ? tours.flowTranscript : ""
        onFlowCleared: if (tours !== null) tours.flowCleared()
        onPracticeEdited: function(text) { if (tours !== null) tours.practiceEdited(text) }
        onPracticeFocused: if (tours !== null) tours.practiceFocused()
        onFieldTapped: function(index) { if (tours !== null) tours.fieldTapped(index) }
        onFieldEdited: function(text) { if (tours !== null) tours.fieldEdited(text) }
        // A macro open in the editor lets the step waiting for one move on.
        Binding {
            target: tourLayer.view
            when: tourLayer.view !== null
            property: "routePath"
            value: homeShell.locationPath
        }
        onPrimaryClicked: if (tours !== null) tours.primary()
        onSecondaryClicked: if (tours !== null) tours.secondary()
        onPreviousClicked: if (tours !== null) tours.previous()
        onCloseClicked: if (tours !== null) tours.close()
        onTargetTapped: if (tours !== null) tours.targetTapped()
        onExtensionLinkClicked: if (tours !== null) tours.extensionLinkClicked()

        // Escape leaves the tour as its close button does, but not while
        // the voice command list is open over it (Escape closes the list)
        // nor on the step waiting for the user's microphone pick (Escape
        // closes the microphone menu).
        Shortcut {
            sequence: "Escape"
            enabled: tourLayer.shown && tourLayer.tours !== null && !voiceCommandsDialog.opened
                     && tourLayer.view !== null && tourLayer.view.escapeLeaves
            onActivated: tourLayer.tours.close()
        }
        // The voice command list a tour asks for; asked again while it is
        // open, nothing more opens.
        Connections {
            target: tourLayer.tours
            function onVoiceCommandsRequested() {
                if (!voiceCommandsDialog.opened)
                    voiceCommandsDialog.open()
            }
        }
    }
    VoiceCommandsDialog {
        id: voiceCommandsDialog
    }
    PopoverController {
        id: assistantPopover

        host: overlayHost
        component: Component { AssistantPopover { model: (homeShell.shell !== null && homeShell.shell.assistant) || null } }
    }
    SupportDialog {
        id: helpDialog

        anchors.centerIn: parent
        contacts: homeShell.shell !== null ? homeShell.shell.support : null
    }
}

import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The home page: the top section (the welcome header, the update banner,
// the remote-session prompts, then the dictation's error and notice
// strips) and the cards, in one column below 600 px of width, else with
// the main column and the 286 px side panel, on the shared centred page
// (at most 1024 px wide). Its start-up runs once, after
// its first frame.
Rectangle {
    id: dashboard

    property var home: null
    // The hotkey settings' model, for the hotkeys card; null until there.
    property var hotkeySettings: null
    property var handheldCard: null
    property var dictionary: null
    property var router: null
    // The macro screens (MacroScreens); null: the "Macros" card is a placeholder.
    property var macroScreens: null
    // The history screen model, for the history card.
    property var history: null
    // The update banner's model (HomeUpdateBanner); null: no update slot.
    property var updateBanner: null
    // The remote-session prompts' model (RemoteSessionBannersModel); null:
    // none.
    property var remoteSessionBanners: null
    // A macro chosen on the "Macros" card ("new" or its id).
    signal openMacro(string routeId)
    property bool active: true
    // The home page's guides section (HomeGuidesModel) and system check
    // card (OnboardingHealthCard); null: none.
    property var guides: null
    property var healthCard: null
    // Laid out again when the guides section comes or goes.
    readonly property var layout: home ? (home.showGuidesCard, home.dashboard(width))
                                       : ({ wide: true, sideMargin: 0, contentWidth: width, main: [], side: [] })
    readonly property alias scrollView: scroll
    property bool firstFrameSeen: false

    objectName: "homeDashboard"
    color: Styles.pageBackground
    Accessible.name: "Home screen"

    Connections {
        target: dashboard.Window.window
        enabled: dashboard.active && !dashboard.firstFrameSeen && dashboard.home !== null
        function onFrameSwapped() {
            dashboard.firstFrameSeen = true
            dashboard.home.homeFirstFrame()
        }
    }
    Connections {
        target: dashboard.Window.window
        enabled: dashboard.home !== null
        function onActiveChanged() {
            if (dashboard.Window.window.active)
                dashboard.home.windowFocused()
        }
    }

    // The page: the top section over the cards, centred at most 1024 px
    // wide.
    CenteredPageLayout {
        id: scroll

        objectName: "homeScroll"
        anchors.fill: parent
        headerContent: Component {
            Column {
                id: top

                objectName: "homeTop"
                spacing: 0

                WelcomeHeader {
                    width: parent.width
                    home: dashboard.home
                }
                Item { width: 1; height: 8 }
                HomeUpdateBannerSlot {
                    objectName: "homeUpdateSlot"
                    width: parent.width
                    model: dashboard.updateBanner
                }
                Item { width: 1; height: dashboard.updateBanner !== null && dashboard.updateBanner.shown ? 8 : 0 }
                // The remote-session prompts, under the update banner and
                // above the dictation's strips.
                RemoteSessionBanners {
                    id: sessionBanners

                    objectName: "remoteSessionBanners"
                    x: 16
                    width: parent.width - 32
                    model: dashboard.remoteSessionBanners
                }
                Item { width: 1; height: sessionBanners.visible ? 8 : 0 }
                Repeater {
                    model: dashboard.home && dashboard.home.stripsVisible
                           ? [dashboard.home.errorMessage, dashboard.home.noticeMessage] : []
                    delegate: Rectangle {
                        required property string modelData
                        required property int index

                        objectName: index === 0 ? "errorStrip" : "noticeStrip"
                        visible: modelData !== "" && (index !== 0 || dashboard.home.errorStripVisible)
                        width: parent !== null ? parent.width : 0
                        height: visible ? 40 : 0
                        color: index === 0 ? "#FEF1F1" : "#F1F3FE"
                        Text {
                            objectName: index === 0 ? "errorStripText" : "noticeStripText"
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 64
                            elide: Text.ElideRight
                            text: modelData
                            color: index === 0 ? "#BB1411" : "#1132EE"
                        }
                        AppIconButton {
                            objectName: index === 0 ? "errorStripClose" : "noticeStripClose"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            size: "small"
                            icon: "\ue5cd"
                            tooltip: "Close"
                            action: () => index === 0 ? dashboard.home.clearError() : dashboard.home.clearNotice()
                        }
                    }
                }
            }
        }
        mainContent: Component {
            Item {
                // The cards and 24 px below them.
                implicitHeight: (dashboard.layout.wide ? wideRow.height : narrowColumn.height) + 24

                Row {
                    id: wideRow

                    objectName: "wideRow"
                    visible: dashboard.layout.wide
                    width: parent.width
                    spacing: 0

                    Column {
                        objectName: "mainColumn"
                        width: parent.width - 286
                        Repeater {
                            model: dashboard.layout.wide ? dashboard.layout.main : []
                            delegate: cardDelegate
                        }
                    }
                    Column {
                        objectName: "sidePanel"
                        width: 286
                        Repeater {
                            model: dashboard.layout.wide ? dashboard.layout.side : []
                            delegate: cardDelegate
                        }
                    }
                }
                Column {
                    id: narrowColumn

                    objectName: "narrowColumn"
                    visible: !dashboard.layout.wide
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: dashboard.layout.wide ? [] : dashboard.layout.main
                        delegate: cardDelegate
                    }
                }
            }
        }
    }

    Component {
        id: cardDelegate

        Loader {
            required property string modelData

            width: parent ? parent.width : 0
            sourceComponent: modelData === "gap" ? gap : modelData === "HomeHistoryCard" ? historyCard
                           : modelData === "HomeVoiceCommandsCard" ? voiceCommandsCard
                           : modelData === "HomeHotkeysCard" && dashboard.hotkeySettings !== null ? hotkeysCard
                           : modelData === "HomeHandheldMicCard" && dashboard.handheldCard !== null ? handheldMicCard
                           : modelData === "HomeDictionaryCard" && dashboard.dictionary !== null ? dictionaryCard
                           : modelData === "HomeMacrosCard" && dashboard.macroScreens !== null ? macrosCard
                           : modelData === "HomeGuidesCard" && dashboard.guides !== null ? guidesCard
                           : modelData === "HomeSetupCheckCard" && dashboard.healthCard !== null ? healthCardComponent
                           : card
            onLoaded: if (item.title !== undefined) {
                item.title = dashboard.home ? dashboard.home.cardTitle(modelData) : ""
                item.objectName = modelData
            }
        }
    }
    Component {
        id: gap
        Item { height: 12 }
    }
    Component {
        id: card
        HomeCardPlaceholder {}
    }
    Component {
        id: hotkeysCard
        HomeHotkeysCard {
            objectName: "HomeHotkeysCard"
            model: dashboard.hotkeySettings
            router: dashboard.router
        }
    }
    Component {
        id: handheldMicCard
        HandheldMicrophoneCard {
            objectName: "HomeHandheldMicCard"
            model: dashboard.handheldCard
            router: dashboard.router
        }
    }
    Component {
        id: dictionaryCard
        HomeDictionaryCard {
            objectName: "HomeDictionaryCard"
            model: dashboard.dictionary
            router: dashboard.router
        }
    }
    Component {
        id: macrosCard
        HomeMacrosCard {
            screens: dashboard.macroScreens
            router: dashboard.router
            onOpenMacro: routeId => dashboard.openMacro(routeId)
        }
    }
    Component {
        id: healthCardComponent
        HomeHealthCard {
            model: dashboard.healthCard
        }
    }
    Component {
        id: guidesCard
        HomeGuidesCard {
            objectName: "HomeGuidesCard"
            model: dashboard.guides
        }
    }
    Component {
        id: voiceCommandsCard
        HomeVoiceCommandsCard {
            router: dashboard.router
        }
    }
    Component {
        id: historyCard
        HomeHistoryCard {
            objectName: "HomeHistoryCard"
            history: dashboard.history
            home: dashboard.home
            router: dashboard.router
        }
    }
}

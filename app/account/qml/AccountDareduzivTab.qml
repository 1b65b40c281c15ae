import QtQuick
import Ovelin.Shell

// The account page's Setup tab: the mic start triggers, the scratchpad and
// its Always On, speak your own punctuation (with its lock), automatic
// clean-up, the guided tours to replay (once guided onboarding is offered)
// and the system check. Every switch hands its new value to the page's
// action.
Column {
    id: tab

    // An AccountScreen, or null.
    property var account: null
    property var router: null
    readonly property bool ready: account !== null

    objectName: "accountSetupTab"
    spacing: 12

    component Divider: Rectangle {
        width: parent !== null ? parent.width : 0
        height: Styles.dividerThickness
        color: Styles.divider
    }

    MicStartTriggersSection {
        visible: tab.ready && tab.account.micStartTriggers !== ""
        width: parent.width
        value: tab.ready ? tab.account.micStartTriggers : ""
        line: tab.ready ? tab.account.micStartTriggersLine : ""
        choose: member => tab.account.setMicStartTriggers(member)
    }
    Divider {}
    SettingsTile {
        objectName: "scratchpadTile"
        width: parent.width
        title: "Dareduziv scratchpad"
        text: "Hold dictation in a floating pad when no field is focused, instead of dropping it."
        value: tab.ready && tab.account.scratchpadOn
        handler: tab.ready ? (v => tab.account.onScratchpadEnabledChanged(v)) : null
    }
    SettingsTile {
        objectName: "alwaysOnTile"
        visible: tab.ready && tab.account.alwaysOnShown
        x: 24
        width: parent.width - 24
        title: "Always On"
        text: tab.ready ? tab.account.alwaysOnText : ""
        value: tab.ready && tab.account.alwaysOnValue
        handler: tab.ready && tab.account.alwaysOnEnabled ? (v => tab.account.onScratchpadAlwaysOnChanged(v)) : null
    }
    Divider {}
    SettingsTile {
        id: punctuationTile
        objectName: "punctuationTile"
        visible: tab.ready && tab.account.punctuationShown
        width: parent.width
        title: "Speak your own punctuation"
        badge: Component { BetaBadge {} }
        text: tab.ready ? tab.account.punctuationText : ""
        value: tab.ready && tab.account.punctuationOn
        handler: tab.ready && tab.account.punctuationEnabled ? (v => tab.account.onSpeakOwnPunctuationChanged(v))
                                                              : null
    }
    Divider { visible: punctuationTile.visible }
    SettingsTile {
        objectName: "cleanUpTile"
        width: parent.width
        title: "Automatic clean-up"
        text: "Tidy up wording and formatting in the background shortly after dictation lands. Turn off to leave your text exactly as spoken."
        value: tab.ready && tab.account.cleanUpOn
        handler: tab.ready ? (v => tab.account.onAutomaticCleanUpChanged(v)) : null
    }
    Divider { visible: guidedTours.visible }
    GuidedToursSection {
        id: guidedTours
        visible: tab.ready && tab.account.guidesShown
        width: parent.width
        guides: tab.ready ? tab.account.guides : []
        replay: guide => tab.account.replayGuide(guide)
    }
    Divider {}
    SystemCheckAccountRow {
        width: parent.width
        router: tab.router
    }
}

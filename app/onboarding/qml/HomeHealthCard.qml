import QtQuick
import Ovelin.Shell

// The home page's system check card, at the top of its onboarding cards:
// "System check" with its issue badge, the status headers 12 apart, and,
// right-aligned while no check runs, "Review macros" and "Run check" or
// "Run check again". Nothing while the card does not show. After the frame
// that first shows it, a check may start by itself.
Rectangle {
    id: card

    // OnboardingHealthCard.
    property var model: null
    readonly property bool shownNow: model !== null && model.shown
    property bool firstFrameSeen: false

    objectName: "HomeSetupCheckCard"
    visible: shownNow
    // Room below for the card that follows.
    implicitHeight: shownNow ? content.implicitHeight + 32 + 12 : 0
    color: "transparent"

    Connections {
        target: card.Window.window
        enabled: card.shownNow && !card.firstFrameSeen
        function onFrameSwapped() {
            card.firstFrameSeen = true
            card.model.firstFrameShown()
        }
    }

    Rectangle {
        width: parent.width
        height: content.implicitHeight + 32
        radius: 12
        color: "#FFFFFF"
        border.color: Styles.divider

        Column {
            id: content

            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12

            SystemCheckCardTitleRow {
                width: parent.width
                parts: card.model !== null ? card.model.parts : null
            }
            Repeater {
                model: card.model !== null ? card.model.parts.headers : []
                SystemCheckStatusHeader {
                    required property var modelData
                    width: content.width
                    status: modelData
                }
            }
            Row {
                objectName: "healthCardButtons"
                visible: reviewButton.visible || runButton.visible
                anchors.right: parent.right
                spacing: 8
                AppSecondaryButton {
                    id: reviewButton
                    objectName: "reviewMacros"
                    visible: card.model !== null && card.model.reviewMacros
                    size: "small"
                    label: "Review macros"
                    action: () => card.model.openDuplicates()
                }
                AppTextButton {
                    id: runButton
                    objectName: "runHealthCheck"
                    visible: card.model !== null && card.model.runLabel !== ""
                    variant: card.model !== null && card.model.runPrimary ? "AppFilledButton" : "AppSecondaryButton"
                    size: "small"
                    label: card.model !== null ? card.model.runLabel : ""
                    action: () => card.model.runCheck()
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The system check page ("/account/diagnostics"): Back, the title, the
// result card once a run has a report, the step-1 card, the setup picker,
// the MEDITECH preparation card, what to check, the run buttons with the
// target note field, and the results. Everything it shows comes from its
// model (SystemCheckPageModel); it only remembers which result rows are open.
Flickable {
    id: page

    property var model: null
    property var backHandler: null
    readonly property bool wide: width >= 1000
    // The ids of the result rows open, kept while the rows are rebuilt.
    property var openRows: ({})

    function toggleRow(id) {
        const open = Object.assign({}, openRows)
        open[id] = !open[id]
        openRows = open
    }

    objectName: "systemCheckPage"
    // A run's verdict, with its summary, is said to a screen reader as it
    // comes.
    readonly property string verdictSaid: model !== null && model.resultCardShown ? model.verdictTitle : ""
    onVerdictSaidChanged: if (verdictSaid !== "") verdictAnnouncer.say(verdictSaid, model.summary)
    LiveAnnouncer {
        id: verdictAnnouncer
        parent: page
        objectName: "verdictAnnouncer"
    }
    contentWidth: width
    contentHeight: column.implicitHeight + 48
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    // The page's own backdrop, the frame's colour, under the content (a
    // picture of the page alone has it too).
    Rectangle {
        parent: page
        z: -1
        anchors.fill: parent
        color: Styles.pageBackground
    }
    Column {
        id: column

        x: 24
        y: 8
        width: page.width - 48
        spacing: 16

        AppSecondaryButton {
            objectName: "systemCheckBack"
            x: -8
            size: "small"
            label: "Back"
            leadingIcon: "\ue5c4"
            action: page.backHandler
        }
        Column {
            width: parent.width
            spacing: 6
            Text {
                text: "System check"
                // The page's title, a heading to a screen reader.
                Accessible.role: Accessible.Heading
                font.pixelSize: Styles.typography.title.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "Confirm this computer can connect and dictate into your note \u2014 the same path used for live dictation."
                font.pixelSize: Styles.typography.body.pixelSize
                color: Styles.secondaryText
            }
        }

        // The verdict of the run with its summary.
        Rectangle {
            id: resultCard

            readonly property string tone: page.model !== null ? page.model.verdictTone : "neutral"
            objectName: "resultCard"
            visible: page.model !== null && page.model.resultCardShown
            // A screen reader reads the verdict, then its summary.
            Accessible.role: Accessible.StaticText
            Accessible.name: page.model !== null ? page.model.verdictTitle : ""
            Accessible.description: page.model !== null ? page.model.summary : ""
            width: parent.width
            height: visible ? resultRow.implicitHeight + 32 : 0
            radius: 12
            color: tone === "success" ? "#E8F5EC" : tone === "warning" ? "#FFF5E5" : tone === "error" ? "#FDECEC" : "#F2F2F5"
            border.color: tone === "success" ? "#1E8E3E" : tone === "warning" ? "#CC7A00" : tone === "error" ? Styles.error : Styles.divider
            Row {
                id: resultRow

                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12
                SystemCheckMark {
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: 28
                    kind: resultCard.tone === "success" ? "done" : resultCard.tone === "warning" ? "caution"
                          : resultCard.tone === "error" ? "error" : "open"
                }
                Column {
                    width: parent.width - 40 - copyButton.width - 12
                    spacing: 4
                    Text {
                        objectName: "verdictTitle"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: page.model !== null ? page.model.verdictTitle : ""
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        color: Styles.onSurface
                    }
                    Text {
                        objectName: "verdictSummary"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: page.model !== null ? page.model.summary : ""
                        font.pixelSize: Styles.typography.body.pixelSize
                        color: Styles.secondaryText
                    }
                }
                AppSecondaryButton {
                    id: copyButton
                    objectName: "copyResults"
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Copy results"
                    leadingIcon: "\ue14d"
                    action: () => page.model.copyResults()
                }
            }
        }

        SectionCard {
            objectName: "stepOneCard"
            visible: page.model !== null && page.model.stepOneComplete
            width: parent.width
            height: visible ? implicitHeight : 0
            title: "Step 1 of 2 complete"
            Column {
                width: parent.width
                spacing: 12
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: "Setup and connection look good. Connection alone does not prove dictation into your note will work \u2014 run a Full check next."
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.onSurface
                }
                AppFilledButton {
                    objectName: "stepOneContinue"
                    label: "Continue to Full check"
                    action: () => page.model.selectFullCheck()
                }
            }
        }

        SectionCard {
            objectName: "setupSection"
            width: parent.width
            title: "Your setup"
            Column {
                width: parent.width
                spacing: 12
                Text {
                    objectName: "suggestedSetup"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: page.model !== null ? page.model.suggestedSetup : ""
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.secondaryText
                }
                Text {
                    text: "I am testing"
                    font.pixelSize: Styles.typography.body.pixelSize
                    font.weight: Font.DemiBold
                    color: Styles.onSurface
                }
                Flow {
                    width: parent.width
                    spacing: 12
                    readonly property real choiceWidth: page.wide ? (width - 12) / 2 : width
                    SelectableOptionCard {
                        objectName: "profileLocal"
                        width: parent.choiceWidth
                        title: "Apps on this computer"
                        description: "Notepad, Word, or other apps running directly on this PC (not through Citrix)."
                        selected: page.model !== null && !page.model.citrixProfile
                        action: () => page.model.chooseCitrix(false)
                    }
                    SelectableOptionCard {
                        objectName: "profileCitrix"
                        width: parent.choiceWidth
                        title: "Citrix remote desktop"
                        description: "A remote desktop published through Citrix Workspace (Notepad or another app inside that session)."
                        selected: page.model !== null && page.model.citrixProfile
                        action: () => page.model.chooseCitrix(true)
                    }
                }
                Text {
                    text: "Optional EHR"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Styles.secondaryText
                }
                CheckBox {
                    id: meditechBox
                    objectName: "meditechChoice"
                    x: -6
                    text: "I\u2019m using the Meditech EHR"
                    checked: page.model !== null && page.model.meditechProfile
                    onToggled: page.model.chooseMeditech(checked)
                }
                Text {
                    objectName: "meditechChoiceText"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: page.model !== null ? page.model.meditechChoiceText : ""
                    font.pixelSize: 12
                    color: Styles.secondaryText
                }
                AppSecondaryButton {
                    objectName: "useSuggestedSetup"
                    x: -8
                    size: "small"
                    label: "Use suggested setup"
                    action: () => page.model.useSuggestedSetup()
                }
            }
        }

        // What to do before a MEDITECH check.
        Rectangle {
            objectName: "meditechCard"
            visible: page.model !== null && page.model.meditechProfile
            width: parent.width
            height: visible ? meditechColumn.implicitHeight + 32 : 0
            radius: 12
            color: "#F4F6FE"
            border.color: Styles.divider
            Row {
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12
                SystemCheckMark {
                    kind: page.model !== null && page.model.meditechControlDetected ? "done" : "open"
                }
                Column {
                    id: meditechColumn
                    width: parent.width - 32
                    spacing: 6
                    Text {
                        text: "Before Check setup (Meditech)"
                        font.pixelSize: Styles.typography.body.pixelSize
                        font.weight: Font.Bold
                        color: Styles.onSurface
                    }
                    Text {
                        objectName: "meditechSteps"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: "1. Install / enable the Ovelin Orbisk browser extension\n"
                              + "2. Open Meditech in that browser window\n"
                              + "3. Click into the note field you dictate into\n"
                              + "4. Come back here and tap Check setup\n\n"
                              + "The extension only connects after it sees a Meditech note focus \u2014 not when it is merely installed."
                        font.pixelSize: 13
                        color: Styles.onSurface
                    }
                    Text {
                        objectName: "meditechDetected"
                        visible: page.model !== null && page.model.meditechControlDetected
                        text: "Meditech note field detected"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: "#1E8E3E"
                    }
                }
            }
        }

        SectionCard {
            objectName: "checksSection"
            width: parent.width
            title: "What to check"
            Column {
                width: parent.width
                spacing: 12
                Row {
                    objectName: "stepIndicator"
                    spacing: 8
                    SystemCheckMark {
                        objectName: "stepOneMark"
                        anchors.verticalCenter: parent.verticalCenter
                        kind: page.model !== null && page.model.connectionPassed ? "done" : "open"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "1. Check setup"
                        font.pixelSize: Styles.typography.body.pixelSize
                        color: Styles.onSurface
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        font.family: Styles.iconFont
                        font.pixelSize: 18
                        text: "\ue5c8"
                        color: Styles.secondaryText
                    }
                    // Chosen, not done: the full check has not run.
                    SystemCheckMark {
                        objectName: "stepTwoMark"
                        anchors.verticalCenter: parent.verticalCenter
                        kind: page.model !== null && page.model.fieldGroupsSelected ? "current" : "open"
                    }
                    Text {
                        objectName: "stepTwoLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "2. Full check (dictation)"
                        font.pixelSize: Styles.typography.body.pixelSize
                        font.weight: page.model !== null && page.model.fieldGroupsSelected ? Font.Bold : Font.Normal
                        color: page.model !== null && page.model.fieldGroupsSelected ? Styles.primary : Styles.secondaryText
                    }
                }
                Row {
                    spacing: 12
                    SystemCheckModeCard {
                        objectName: "modeConnect"
                        label: "Can I connect?"
                        icon: "\ue63e"
                        selected: page.model !== null && page.model.connectOnlySelected
                        action: () => page.model.selectConnectionOnly()
                    }
                    SystemCheckModeCard {
                        objectName: "modeFull"
                        label: "Full check"
                        icon: "\ue029"
                        selected: page.model !== null && page.model.fullCheckSelected
                        action: () => page.model.selectFullCheck()
                    }
                }
                Text {
                    objectName: "modeLine"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: page.model !== null ? page.model.modeLine : ""
                    font.pixelSize: 13
                    color: Styles.secondaryText
                }
                Column {
                    objectName: "groupChips"
                    visible: page.model !== null && page.model.fieldGroupsSelected
                    width: parent.width
                    spacing: 8
                    Text {
                        text: "Also include these dictation checks"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Styles.onSurface
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: page.model !== null ? page.model.groupChips : []
                            SystemCheckModeCard {
                                required property var modelData
                                objectName: "groupChip(" + modelData.group + ")"
                                label: modelData.label
                                selected: modelData.selected
                                action: () => page.model.toggleGroup(modelData.group, !modelData.selected)
                            }
                        }
                    }
                }
            }
        }

        SectionCard {
            objectName: "runSection"
            width: parent.width
            title: "Run checks"
            Column {
                width: parent.width
                spacing: 12
                Row {
                    spacing: 12
                    AppFilledButton {
                        objectName: "checkSetup"
                        label: "Check setup"
                        buttonEnabled: page.model !== null && page.model.checkSetupEnabled
                        isLoading: page.model !== null && page.model.checkSetupBusy
                        action: () => page.model.checkSetup()
                    }
                    AppSecondaryButton {
                        objectName: "continueToFullCheck"
                        visible: page.model !== null && page.model.stepOneComplete
                        label: "Continue to Full check"
                        action: () => page.model.selectFullCheck()
                    }
                }
                Column {
                    objectName: "fieldSection"
                    visible: page.model !== null && page.model.fieldSectionShown
                    width: parent.width
                    spacing: 12
                    Text {
                        objectName: "instruction"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: page.model !== null ? page.model.instruction : ""
                        font.pixelSize: Styles.typography.body.pixelSize
                        color: Styles.onSurface
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: "We\u2019ll switch focus back to the note field you last clicked into."
                        font.pixelSize: 13
                        color: Styles.secondaryText
                    }
                    SystemCheckTargetCard {
                        width: parent.width
                        model: page.model
                    }
                    Row {
                        spacing: 12
                        AppFilledButton {
                            objectName: "testDictation"
                            label: "Test dictation in my note"
                            buttonEnabled: page.model !== null && page.model.testDictationEnabled
                            isLoading: page.model !== null && page.model.testDictationBusy
                            action: () => page.model.testDictation()
                        }
                        AppSecondaryButton {
                            objectName: "continueAnyway"
                            visible: page.model !== null && page.model.continueAnywayShown
                            label: "Continue anyway"
                            action: () => page.model.continueAnyway()
                        }
                    }
                }
                Text {
                    objectName: "checkError"
                    visible: text !== ""
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: page.model !== null ? page.model.errorMessage : ""
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.error
                }
            }
        }

        Column {
            objectName: "results"
            visible: page.model !== null && page.model.rows.length > 0
            width: parent.width
            spacing: 0
            Text {
                objectName: "resultsHeading"
                bottomPadding: 8
                text: "Results"
                font.pixelSize: Styles.typography.title.pixelSize
                font.weight: Font.Bold
                color: Styles.onSurface
            }
            Repeater {
                model: page.model !== null ? page.model.rows : []
                Column {
                    required property var modelData
                    required property int index
                    width: parent.width
                    Rectangle {
                        visible: index > 0
                        width: parent.width
                        height: 1
                        color: Styles.divider
                    }
                    SystemCheckResultRow {
                        width: parent.width
                        result: modelData
                        expanded: page.openRows[modelData.id] === true
                        onToggled: page.toggleRow(modelData.id)
                        extensionStoreUrl: page.model !== null ? page.model.extensionStoreUrl : ""
                    }
                }
            }
        }
    }
}

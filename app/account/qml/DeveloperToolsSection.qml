import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The developer-tools section of the account page's advanced tab. `model`
// is its DeveloperToolsViewModel; `router` the main window's router.
Column {
    id: section

    property var model: null
    property var router: null
    readonly property bool controls: model !== null && model.showImpersonationControls
    readonly property bool developer: model !== null && model.developerEnabled

    objectName: "developerToolsSection"
    width: parent ? parent.width : 480
    spacing: 16

    Column {
        objectName: "developerToolsHeader"
        visible: section.controls || section.developer
        width: parent.width
        spacing: 4
        Text {
            text: "Developer tools"
            font.pixelSize: Styles.typography.title.pixelSize
            font.weight: Font.Bold
            color: Styles.onSurface
        }
        Text {
            width: parent.width
            text: "Support and engineering helpers \u2014 not shown to most users."
            wrapMode: Text.Wrap
            color: Styles.secondaryText
        }
    }

    // Impersonation running.
    Rectangle {
        objectName: "impersonationBox"
        visible: section.controls && section.model.impersonating && section.model.impersonatedEmail !== ""
        width: parent.width
        height: impersonatingRow.height + 24
        radius: 8
        border.color: Styles.divider
        color: "transparent"
        Row {
            id: impersonatingRow
            x: 12
            y: 12
            spacing: 12
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "\ue7fd"
                font.family: Styles.iconFont
                font.pixelSize: 22
                color: Styles.primary
            }
            Text {
                objectName: "impersonatingLine"
                anchors.verticalCenter: parent.verticalCenter
                text: "Impersonating: " + (section.model !== null ? section.model.impersonatedEmail : "")
                textFormat: Text.PlainText
                color: Styles.onSurface
            }
            AppSecondaryButton {
                objectName: "endImpersonationButton"
                size: "small"
                label: "End impersonation"
                isLoading: section.model !== null && section.model.busy
                action: () => section.model.endImpersonation()
            }
        }
    }

    // Starting one.
    Column {
        objectName: "impersonateControls"
        visible: section.controls && !(section.model.impersonating && section.model.impersonatedEmail !== "")
        width: parent.width
        spacing: 8
        Text {
            text: "Impersonate user"
            font.weight: Font.DemiBold
            color: Styles.onSurface
        }
        TextField {
            id: search

            objectName: "accountSearchField"
            width: parent.width
            placeholderText: "Search by email"
            leftPadding: 36
            rightPadding: 40
            text: section.model !== null ? section.model.searchText : ""
            EnterKey.type: Qt.EnterKeyDone
            onTextEdited: section.model.setSearchText(text)
            onAccepted: section.model.submitSearch()
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: "\ue8b6"
                font.family: Styles.iconFont
                font.pixelSize: 18
                color: Styles.secondaryText
            }
            AppIconButton {
                objectName: "clearSearchButton"
                visible: search.text !== ""
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                icon: "\ue14c"
                size: "small"
                tooltip: "Clear"
                action: () => section.model.setSearchText("")
            }
        }
        Row {
            objectName: "usersLoading"
            visible: section.model !== null && section.model.usersState === "loading"
            spacing: 8
            Spinner {
                anchors.verticalCenter: parent.verticalCenter
                size: 20
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Loading users\u2026"
                color: Styles.secondaryText
            }
        }
        Text {
            objectName: "usersFailed"
            visible: section.model !== null && section.model.usersState === "failed"
            width: parent.width
            wrapMode: Text.Wrap
            text: "Couldn't load users. Type the full email to impersonate."
            color: Styles.error
        }
        // The matching accounts in an outlined box, a line between rows,
        // the chosen one checked; the message instead when none match.
        Column {
            objectName: "matchList"
            visible: section.model !== null && section.model.usersState === "ready"
            width: parent.width
            spacing: 8
            Text {
                objectName: "noMatches"
                visible: matchRows.count === 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "No users match."
                color: Styles.secondaryText
            }
            Rectangle {
                objectName: "matchBox"
                visible: matchRows.count > 0
                width: parent.width
                height: rowsColumn.height + 2
                radius: 8
                color: "transparent"
                border.color: Styles.divider
                clip: true
                Column {
                    id: rowsColumn
                    x: 1
                    y: 1
                    width: parent.width - 2
                    Repeater {
                        id: matchRows

                        model: section.model !== null ? section.model.matchRows : []
                        Item {
                            required property var modelData
                            required property int index

                            objectName: "matchRow"
                            width: parent.width
                            height: 36
                            Accessible.role: Accessible.ListItem
                            Accessible.name: modelData.email
                            Accessible.selected: modelData.selected
                            Accessible.onPressAction: section.model.pickMatch(modelData.email)
                            Rectangle {
                                visible: index > 0
                                width: parent.width
                                height: 1
                                color: Styles.divider
                            }
                            Text {
                                anchors.left: parent.left
                                anchors.leftMargin: 12
                                anchors.right: check.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                elide: Text.ElideRight
                                text: modelData.email
                                textFormat: Text.PlainText
                                color: Styles.onSurface
                            }
                            Text {
                                id: check
                                objectName: "matchCheck"
                                visible: modelData.selected
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                font.family: Styles.iconFont
                                font.pixelSize: 18
                                text: "\ue5ca"
                                color: Styles.primary
                            }
                            TapHandler { onTapped: section.model.pickMatch(modelData.email) }
                        }
                    }
                }
            }
            Text {
                objectName: "moreMatchesLine"
                visible: text !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: section.model !== null ? section.model.moreLine : ""
                color: Styles.secondaryText
            }
        }
        AppButton {
            objectName: "impersonateButton"
            width: parent.width
            label: "Impersonate"
            isLoading: section.model !== null && section.model.busy
            action: () => section.model.impersonate()
        }
    }
    // The route table has no "/dev/uia-probe" (it would open the router's
    // error page): the text-automation probe is the developer page.
    AppSecondaryButton {
        objectName: "uiaProbeButton"
        visible: section.controls
        label: "Open UIA probe (debug)"
        action: () => section.router.goTo("/dev/text-automation")
    }

    // The demo switch: it shows the stored setting, never its own guess.
    SettingsTile {
        objectName: "cernerDemoTile"
        visible: section.developer
        width: parent.width
        title: "Cerner scratchpad editing demo"
        text: "Say \u201copen scratchpad\u201d to copy the focused field. \u201cOpen H&P note\u201d opens that page, and \u201cgo to assessment and plan\u201d jumps there. Transfer replaces the whole field."
        value: section.model !== null && section.model.cernerDemo
        handler: section.model !== null ? (v => section.model.setCernerDemo(v)) : null
    }
    AppDangerButton {
        objectName: "crashTestButton"
        visible: section.model !== null && section.model.crashTestVisible
        label: "Test Sentry unhandled exception"
        action: () => section.model.testCrashReport()
    }
}

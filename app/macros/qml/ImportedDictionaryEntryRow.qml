import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// One term with its spellings: the first spelling and " +n" for the
// others, the show/hide button and, expanded, one line per spelling with
// the actions of its own entry. The user's rows act through `page`; the
// practice's rows only show the lock.
ColumnLayout {
    id: groupRow

    property var row: ({})
    property bool practice: false
    property var page: null
    readonly property bool several: row.several === true
    readonly property bool expanded: row.expanded === true

    objectName: (practice ? "practice-imported-entry-" : "imported-entry-") + row.firstId
    spacing: 0

    Item {
        Layout.fillWidth: true
        implicitHeight: 40

        MouseArea {
            anchors.fill: parent
            enabled: groupRow.several
            onClicked: groupRow.page.toggle(groupRow.row.groupKey)
        }
        RowLayout {
            anchors.fill: parent
            spacing: 0
            Item {
                implicitWidth: 32
                implicitHeight: 32
                AppIconButton {
                    objectName: (groupRow.practice ? "expand-practice-imported-" : "expand-imported-entry-")
                                + groupRow.row.firstId
                    anchors.centerIn: parent
                    visible: groupRow.several
                    size: "small"
                    icon: "\ue5cf"
                    rotation: groupRow.expanded ? 180 : 0
                    Behavior on rotation { NumberAnimation { duration: 200 } }
                    tooltip: groupRow.expanded ? "Hide spellings" : "Show spellings"
                    // Which term's, and whether they show, for a screen
                    // reader.
                    semanticLabel: tooltip + " of " + groupRow.row.correct
                    readonly property bool accessibleExpanded: groupRow.expanded
                    action: () => groupRow.page.toggle(groupRow.row.groupKey)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 4
                Text {
                    objectName: "rowCorrect"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: groupRow.row.correct
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.onSurface
                }
                Text {
                    objectName: "importInfo"
                    visible: groupRow.row.imported === true
                    text: "\ue88e"
                    Accessible.name: groupRow.row.importInfo
                    font.family: Styles.iconFont
                    font.pixelSize: 16
                    color: Styles.secondaryText
                    AppToolTip {
                        delay: 300
                        maxWidth: 240
                        visible: infoHover.hovered
                        text: groupRow.row.importInfo
                    }
                    HoverHandler { id: infoHover }
                }
            }
            Item { implicitWidth: 16 }
            Text {
                objectName: "rowHeard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: groupRow.row.heardShown
                font.pixelSize: Styles.typography.body.pixelSize
                color: Styles.onSurface
            }
            Loader {
                Layout.preferredWidth: 72
                sourceComponent: groupRow.practice ? practiceMarker : rowActions
            }
        }
    }
    Repeater {
        model: groupRow.expanded ? groupRow.row.spellings : []
        delegate: RowLayout {
            required property var modelData
            objectName: "spellingLine"
            Layout.fillWidth: true
            implicitHeight: 36
            spacing: 0
            Item { implicitWidth: 32 }
            Item { Layout.fillWidth: true; Layout.preferredWidth: 1 }
            Item { implicitWidth: 16 }
            Text {
                objectName: "spellingText"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: modelData.text
                font.pixelSize: Styles.typography.body.pixelSize
                color: Styles.secondaryText
            }
            RowLayout {
                Layout.preferredWidth: 72
                spacing: 8
                visible: !groupRow.practice
                AppIconButton {
                    objectName: "edit-imported-misspelling-" + modelData.entryId
                    size: "small"
                    svgAsset: "assets/edit_icon.svg"
                    glyphSize: 16
                    tooltip: "Edit this spelling"
                    semanticLabel: "Edit the spelling " + modelData.text
                    action: () => groupRow.page.editSpelling(groupRow.row, modelData.entryId, modelData.text)
                }
                AppIconButton {
                    objectName: "delete-imported-misspelling-" + modelData.entryId
                    size: "small"
                    icon: "\ue872"
                    tooltip: "Remove this spelling"
                    semanticLabel: "Remove the spelling " + modelData.text
                    action: () => groupRow.page.confirmRemoveSpelling(groupRow.row, modelData.entryId, modelData.text)
                }
            }
        }
    }

    Component {
        id: practiceMarker
        RowLayout {
            spacing: 0
            Item { implicitWidth: 32 }
            Item { implicitWidth: 8 }
            Text {
                objectName: "practiceLock"
                text: "\ue897"
                // Read as what its tooltip says.
                Accessible.name: "Managed by your practice"
                font.family: Styles.iconFont
                font.pixelSize: 16
                color: Styles.secondaryText
                AppToolTip {
                    visible: lockHover.hovered
                    text: "Managed by your practice"
                }
                HoverHandler { id: lockHover }
            }
        }
    }
    Component {
        id: rowActions
        RowLayout {
            spacing: 8
            AppIconButton {
                objectName: "edit-imported-entry-" + groupRow.row.firstId
                visible: groupRow.row.spellings.length === 1
                size: "small"
                svgAsset: "assets/edit_icon.svg"
                glyphSize: 16
                tooltip: "Edit"
                semanticLabel: "Edit " + groupRow.row.correct
                action: () => groupRow.page.editSpelling(groupRow.row, groupRow.row.spellings[0].entryId,
                                                         groupRow.row.spellings[0].text)
            }
            AppIconButton {
                objectName: "delete-imported-entry-" + groupRow.row.firstId
                size: "small"
                icon: "\ue872"
                tooltip: groupRow.row.imported ? "Delete imported term" : "Delete this word"
                semanticLabel: (groupRow.row.imported ? "Delete imported term " : "Delete the word ") + groupRow.row.correct
                action: () => groupRow.page.confirmDeleteGroup(groupRow.row)
            }
        }
    }
}

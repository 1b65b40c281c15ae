import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// A row of the practice's table: read-only, a group as an expandable
// imported row, any other row as one line with the lock.
Loader {
    id: practiceRow

    property var row: ({})
    property var page: null

    sourceComponent: row.group ? groupLine : singleLine

    Component {
        id: groupLine
        ImportedDictionaryEntryRow {
            row: practiceRow.row
            page: practiceRow.page
            practice: true
        }
    }
    Component {
        id: singleLine
        Item {
            implicitHeight: 40
            RowLayout {
                anchors.fill: parent
                spacing: 0
                Item { implicitWidth: 32 }
                Text {
                    objectName: "rowCorrect"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: practiceRow.row.correct
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.onSurface
                }
                Item { implicitWidth: 16 }
                Text {
                    objectName: "rowHeard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: practiceRow.row.heard
                    font.pixelSize: Styles.typography.body.pixelSize
                    color: Styles.onSurface
                }
                RowLayout {
                    Layout.preferredWidth: 72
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
        }
    }
}

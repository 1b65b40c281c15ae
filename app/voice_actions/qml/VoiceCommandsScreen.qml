import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ovelin.Shell

// The voice-command reference sheet of "/voice-commands": the category
// list on the left, and on the right the search header and one section
// per category that the search leaves (or the no-results text). The state
// is VoiceCommandsModel's and lasts while the page is kept.
Rectangle {
    id: screen

    property var router: null
    readonly property alias model: commands
    readonly property alias searchField: search

    objectName: "voiceCommandsScreen"
    color: "#FFFFFF"

    VoiceCommandsModel { id: commands }

    function scrollToCategory(id) {
        const index = commands.selectCategory(id)
        if (index < 0)
            return
        const section = sectionsColumn.children[index]
        if (section === undefined)
            return
        scrollAnimation.to = Math.min(section.y, Math.max(0, flick.contentHeight - flick.height))
        scrollAnimation.restart()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Column {
            Layout.preferredWidth: 240
            Layout.fillHeight: true
            topPadding: 16
            spacing: 4
            AppTextButton {
                objectName: "voiceCommandsBack"
                x: 12
                label: "Back"
                leadingIcon: "\ue5c4"
                variant: "AppTextButton"
                action: () => {
                    if (screen.router !== null)
                        screen.router.goTo("/")
                }
            }
            Repeater {
                model: commands.categories
                SideNavItem {
                    required property var modelData
                    width: 240
                    icon: modelData.icon
                    label: modelData.title
                    selected: commands.selectedCategoryId === modelData.id
                    action: () => screen.scrollToCategory(modelData.id)
                }
            }
        }
        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: "#CCCCCC" }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 24
                spacing: 16
                Text {
                    text: "Voice Commands"
                    font.pixelSize: Styles.typography.headline.pixelSize
                    font.weight: Font.Bold
                    color: Styles.onSurface
                }
                Item { Layout.fillWidth: true }
                TextField {
                    id: search
                    objectName: "voiceCommandSearch"
                    Layout.preferredWidth: 260
                    placeholderText: "Search commands"
                    text: commands.query
                    onTextChanged: commands.query = text
                }
            }
            Flickable {
                id: flick
                objectName: "voiceCommandSections"
                visible: commands.hasResults
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentHeight: sectionsColumn.implicitHeight + 32
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                NumberAnimation {
                    id: scrollAnimation
                    target: flick
                    property: "contentY"
                    duration: 250
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1, 1]
                }
                Column {
                    id: sectionsColumn
                    x: 32
                    width: Math.min(720, flick.width - 64)
                    spacing: 20
                    Repeater {
                        model: commands.sections
                        Column {
                            required property var modelData
                            objectName: "section_" + modelData.id
                            width: sectionsColumn.width
                            spacing: 8
                            Row {
                                spacing: 8
                                Text {
                                    text: modelData.title
                                    font.pixelSize: Styles.typography.title.pixelSize
                                    font.weight: Font.Bold
                                    color: Styles.onSurface
                                }
                                Text {
                                    anchors.baseline: parent.children[0].baseline
                                    text: modelData.countLabel
                                    font.pixelSize: Styles.typography.caption.pixelSize
                                    color: Styles.secondaryText
                                }
                            }
                            Repeater {
                                model: modelData.commands
                                Rectangle {
                                    required property var modelData
                                    width: sectionsColumn.width
                                    height: 48
                                    radius: 8
                                    color: "#F7F7F9"
                                    Column {
                                        x: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        Text {
                                            text: modelData.phrase
                                            font.pixelSize: 14
                                            font.weight: Font.DemiBold
                                            color: Styles.onSurface
                                        }
                                        Text {
                                            text: modelData.description
                                            font.pixelSize: 12
                                            color: Styles.secondaryText
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Text {
                objectName: "voiceCommandsNoResults"
                visible: !commands.hasResults
                Layout.fillWidth: true
                Layout.fillHeight: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: commands.noResultsText
                textFormat: Text.PlainText
                font.pixelSize: 15
                color: Styles.secondaryText
            }
        }
    }
}

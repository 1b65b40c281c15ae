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
            Layout.preferredWidth: 220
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
                    width: 220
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
                    // The page's title, a heading to a screen reader.
                    Accessible.role: Accessible.Heading
                    font.pixelSize: Styles.typography.headline.pixelSize
                    font.weight: Font.Bold
                    color: Styles.onSurface
                }
                Item { Layout.fillWidth: true }
                TextField {
                    id: search
                    objectName: "voiceCommandSearch"
                    Layout.preferredWidth: 260
                    leftPadding: 34
                    placeholderText: "Search voice commands"
                    // The hint is the field's only label; it takes text
                    // through its editable text.
                    readonly property string accessibleName: placeholderText
                    Accessible.name: accessibleName
                    text: commands.query
                    onTextChanged: commands.query = text
                    Text {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\ue8b6"
                        font.family: Styles.iconFont
                        font.pixelSize: 18
                        color: Styles.secondaryText
                    }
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
                            RowLayout {
                                width: parent.width
                                Text {
                                    text: modelData.title
                                    font.pixelSize: Styles.typography.title.pixelSize
                                    font.weight: Font.Bold
                                    color: Styles.onSurface
                                }
                                Item { Layout.fillWidth: true }
                                Text {
                                    objectName: "sectionCount"
                                    text: modelData.countLabel
                                    font.pixelSize: Styles.typography.caption.pixelSize
                                    color: Styles.secondaryText
                                }
                            }
                            // The table: "Command" | "What it does", 5 parts
                            // to 7, one row per command between thin lines.
                            Rectangle {
                                width: parent.width
                                height: table.implicitHeight
                                radius: 8
                                color: "#FFFFFF"
                                border.color: Styles.divider
                                Column {
                                    id: table
                                    width: parent.width
                                    RowLayout {
                                        objectName: "tableHeader"
                                        width: parent.width
                                        height: 36
                                        spacing: 0
                                        Text {
                                            Layout.preferredWidth: table.width * 5 / 12
                                            leftPadding: 12
                                            text: "Command"
                                            font.pixelSize: Styles.typography.caption.pixelSize
                                            font.weight: Font.DemiBold
                                            color: Styles.secondaryText
                                        }
                                        Text {
                                            Layout.preferredWidth: table.width * 7 / 12
                                            text: "What it does"
                                            font.pixelSize: Styles.typography.caption.pixelSize
                                            font.weight: Font.DemiBold
                                            color: Styles.secondaryText
                                        }
                                    }
                                    Repeater {
                                        model: modelData.commands
                                        Column {
                                            required property var modelData
                                            width: table.width
                                            Rectangle { width: parent.width; height: 1; color: Styles.divider }
                                            RowLayout {
                                                objectName: "commandRow"
                                                width: parent.width
                                                height: 44
                                                spacing: 0
                                                RowLayout {
                                                    Layout.preferredWidth: table.width * 5 / 12
                                                    spacing: 6
                                                    Text {
                                                        Layout.leftMargin: 12
                                                        text: modelData.phrase
                                                        font.pixelSize: 14
                                                        font.weight: Font.DemiBold
                                                        color: Styles.onSurface
                                                    }
                                                    Text {
                                                        text: "\ue5c8"
                                                        font.family: Styles.iconFont
                                                        font.pixelSize: 14
                                                        color: Styles.secondaryText
                                                    }
                                                    Item { Layout.fillWidth: true }
                                                }
                                                Text {
                                                    Layout.preferredWidth: table.width * 7 / 12 - 12
                                                    Layout.rightMargin: 12
                                                    text: modelData.description
                                                    wrapMode: Text.Wrap
                                                    font.pixelSize: 13
                                                    color: Styles.secondaryText
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Item {
                visible: !commands.hasResults
                Layout.fillWidth: true
                Layout.fillHeight: true
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 12
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "\uea76"
                        font.family: Styles.iconFont
                        font.pixelSize: 40
                        color: Styles.secondaryText
                    }
                    Text {
                        objectName: "voiceCommandsNoResults"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: commands.noResultsText
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: Styles.secondaryText
                    }
                }
            }
        }
    }
}

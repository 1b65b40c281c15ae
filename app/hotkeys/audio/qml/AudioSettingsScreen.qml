import QtQuick
import QtQuick.Layouts
import Ovelin.Shell

// The Audio Settings page ("/audio") over the shared microphone state: the
// header with Back, a progress indicator while the list loads, else the
// error banner, the permission card (alone when access is missing), the
// device choice, the level test and the refresh. The state's first load
// starts when the page is made.
Item {
    id: screen

    property var model: null
    property var backHandler: null
    readonly property bool testing: model !== null && model.isTesting

    objectName: "audioSettingsScreen"
    Component.onCompleted: if (model !== null) model.initialize()

    Rectangle {
        anchors.fill: parent
        color: Styles.pageBackground
    }
    RowLayout {
        id: header

        x: 16
        y: 12
        width: screen.width - 32
        spacing: 8
        AppSecondaryButton {
            objectName: "audioBack"
            size: "small"
            label: "Back"
            leadingIcon: "\ue5c4"
            action: screen.backHandler
        }
        Text {
            objectName: "screenHeading"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: "Audio Settings"
            // The page's title, a heading to a screen reader.
            Accessible.role: Accessible.Heading
            font.pixelSize: Styles.typography.headline.pixelSize
            font.weight: Font.Bold
            color: Styles.onSurface
        }
    }
    Spinner {
        objectName: "audioLoading"
        anchors.centerIn: parent
        visible: screen.model === null || screen.model.isLoading
    }
    Flickable {
        anchors.fill: parent
        anchors.topMargin: header.y + header.height + 8
        visible: screen.model !== null && !screen.model.isLoading
        contentHeight: column.implicitHeight + 48
        clip: true

        ColumnLayout {
            id: column

            x: 24
            y: 8
            width: Math.min(screen.width - 48, 760)
            spacing: 16

            Rectangle {
                objectName: "errorBanner"
                visible: screen.model !== null && screen.model.errorMessage !== ""
                Layout.fillWidth: true
                implicitHeight: bannerRow.implicitHeight + 16
                radius: 8
                color: "#FDECEA"
                border.color: Styles.error
                RowLayout {
                    id: bannerRow

                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        objectName: "errorText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: screen.model !== null ? screen.model.errorMessage : ""
                        font.pixelSize: Styles.typography.body.pixelSize
                        color: Styles.error
                    }
                    AppIconButton {
                        objectName: "closeError"
                        icon: "\ue5cd"
                        semanticLabel: "Close"
                        action: () => screen.model.clearError()
                    }
                }
            }
            SettingsCard {
                objectName: "permissionCard"
                visible: screen.model !== null && !screen.model.hasPermission
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        font.family: Styles.iconFont
                        font.pixelSize: 40
                        text: "\ue029"
                        color: Styles.error
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        textFormat: Text.PlainText
                        text: "Microphone Access Required"
                        font.pixelSize: Styles.typography.title.pixelSize
                        font.weight: Font.Bold
                        color: Styles.onSurface
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: "Please grant microphone permission in your system settings to use dictation."
                        font.pixelSize: Styles.typography.body.pixelSize
                        color: Styles.secondaryText
                    }
                }
            }
            SettingsCard {
                objectName: "microphoneSection"
                visible: screen.model !== null && screen.model.hasPermission
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    SectionTitle { text: "Microphone" }
                    SectionText { text: "Select the microphone to use for dictation." }
                    Text {
                        objectName: "noMicrophones"
                        visible: screen.model !== null && screen.model.deviceLabels.length === 0
                        textFormat: Text.PlainText
                        text: "No microphones found"
                        font.pixelSize: Styles.typography.body.pixelSize
                        color: Styles.secondaryText
                    }
                    AppDropdown {
                        objectName: "microphoneDropdown"
                        Layout.fillWidth: true
                        visible: screen.model !== null && screen.model.deviceLabels.length > 0
                        enabled: !screen.testing
                        label: "Microphone"
                        items: screen.model !== null
                               ? screen.model.deviceLabels.map((l, i) => ({ value: i, label: l })) : []
                        value: screen.model !== null ? screen.model.selectedIndex : -1
                        changeHandler: v => screen.model.selectIndex(v)
                    }
                }
            }
            SettingsCard {
                objectName: "testSection"
                visible: screen.model !== null && screen.model.hasPermission
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    SectionTitle { text: "Test Microphone" }
                    SectionText { text: "Test your microphone to ensure it's working correctly." }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Text {
                            objectName: "testIcon"
                            font.family: Styles.iconFont
                            font.pixelSize: 22
                            text: "\ue029"
                            color: screen.testing ? "#479E4C" : Styles.secondaryText
                        }
                        Rectangle {
                            objectName: "levelTrack"
                            Layout.fillWidth: true
                            implicitHeight: 8
                            radius: 4
                            color: "#E5E5EA"
                            Rectangle {
                                objectName: "levelFill"
                                height: parent.height
                                radius: 4
                                width: parent.width * (screen.model !== null ? screen.model.level : 0)
                                color: screen.model !== null ? screen.model.levelColour : "#479E4C"
                            }
                        }
                    }
                    SectionText {
                        objectName: "testHint"
                        text: screen.testing ? "Speak into your microphone..." : "Click \"Start Test\" to begin"
                    }
                    AppFilledButton {
                        objectName: "testButton"
                        label: screen.testing ? "Stop Test" : "Start Test"
                        buttonEnabled: screen.testing || (screen.model !== null && screen.model.canStartTest)
                        action: () => screen.testing ? screen.model.stopTest() : screen.model.startTest()
                    }
                }
            }
            AppOutlineButton {
                objectName: "refreshButton"
                visible: screen.model !== null && screen.model.hasPermission
                label: "Refresh Devices"
                leadingIcon: "\ue5d5"
                buttonEnabled: !screen.testing
                action: () => screen.model.refreshDevices()
            }
        }
    }

    component SettingsCard: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        implicitHeight: inner.childrenRect.height + 32
        radius: 12
        color: "#FFFFFF"
        border.color: Styles.divider
        Item {
            id: inner
            x: 16
            y: 16
            width: parent.width - 32
            height: childrenRect.height
        }
    }
    component SectionTitle: Text {
        textFormat: Text.PlainText
        font.pixelSize: Styles.typography.title.pixelSize
        font.weight: Font.Bold
        color: Styles.onSurface
    }
    component SectionText: Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: Styles.typography.body.pixelSize
        color: Styles.secondaryText
    }
}

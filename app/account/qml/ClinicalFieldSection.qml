import QtQuick
import Ovelin.Shell

// The profile tab's "Medical specialty" section over the account page:
// the load in progress, its failure with Retry, or the form whose "Save
// specialty" runs the page's save.
Row {
    id: section

    // An AccountScreen, or null.
    property var account: null
    readonly property string status: account !== null ? account.specialtyStatus : "none"
    readonly property alias picker: picker

    objectName: "specialtySection"
    visible: status !== "none"
    spacing: 12

    SettingsIconTile {
        size: 32
        iconSize: 18
        icon: "\ue548"
    }
    Column {
        width: section.width - 44
        spacing: 8
        Text {
            text: "Medical specialty"
            font.pixelSize: Styles.typography.body.pixelSize
            font.weight: Font.DemiBold
            color: Styles.onSurface
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Used to tailor dictation and clinical features."
            font.pixelSize: 13
            color: Styles.secondaryText
        }
        Item {
            visible: section.status === "loading"
            width: parent.width
            height: 48
            Spinner {
                anchors.centerIn: parent
                size: 24
            }
        }
        Row {
            objectName: "specialtyLoadError"
            visible: section.status === "error"
            width: parent.width
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                font.family: Styles.iconFont
                font.pixelSize: 18
                text: "\ue000"
                color: Styles.error
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 120
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: section.status === "error" ? section.account.specialtyError : ""
                color: Styles.error
            }
            AppSecondaryButton {
                objectName: "specialtyRetry"
                size: "small"
                label: "Retry"
                action: () => section.account.retrySpecialty()
            }
        }
        Column {
            objectName: "specialtyForm"
            visible: section.status === "data"
            width: parent.width
            spacing: 8
            z: 5
            ClinicalFieldPicker {
                id: picker
                z: 5
                width: parent.width
                labels: section.account !== null ? section.account.specialtyLabels : []
                selected: section.account !== null ? section.account.specialtySelected : ""
                pickerEnabled: section.account !== null && !section.account.specialtySaving && labels.length > 0
                filter: text => section.account.specialtyMatches(text)
                choose: label => section.account.selectSpecialty(label)
                afterChoice: saveButton
            }
            Text {
                objectName: "noSpecialties"
                visible: picker.labels.length === 0
                text: "No specialties are currently available."
                font.pixelSize: 13
                color: Styles.secondaryText
            }
            Row {
                objectName: "specialtySaveError"
                visible: section.status === "data" && section.account.specialtyError !== ""
                spacing: 6
                Text {
                    font.family: Styles.iconFont
                    font.pixelSize: 16
                    text: "\ue000"
                    color: Styles.error
                }
                Text {
                    text: "Could not update your specialty. Please try again."
                    font.pixelSize: 13
                    color: Styles.error
                }
            }
            Item {
                width: parent.width
                height: saveButton.implicitHeight
                AppFilledButton {
                    id: saveButton
                    objectName: "saveSpecialtyButton"
                    anchors.right: parent.right
                    label: "Save specialty"
                    buttonEnabled: section.account !== null && section.account.specialtyCanSave
                    isLoading: section.account !== null && section.account.specialtySaving
                    action: () => section.account.saveSpecialty()
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Ovelin.Shell

// The Support dialog of the header's Help: the help centre, then the
// e-mail and phone contacts; every link opens through the contacts model,
// which reports a link that cannot be opened.
Dialog {
    id: dialog

    // A SupportContacts, or null (no links).
    property var contacts: null

    objectName: "supportDialog"
    modal: true
    padding: 24
    topPadding: 16
    Overlay.modal: DialogBarrier {}
    background: Rectangle {
        radius: 12
        color: "#FFFFFF"
    }
    header: Item {
        implicitHeight: 56
        Text {
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "Support"
            font.pixelSize: Styles.typography.title.pixelSize
            font.weight: Font.DemiBold
            color: Styles.onSurface
        }
        AppIconButton {
            objectName: "supportClose"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: "\ue5cd"
            tooltip: "Close"
            semanticLabel: "Close"
            action: () => dialog.close()
        }
    }
    readonly property DialogTransition presentation: DialogTransition { popup: dialog }
    enter: presentation.enter
    exit: presentation.exit
    DialogName {
        popup: dialog
        name: "Support"
    }

    component ContactRow: Row {
        id: row
        property string label
        property string value
        signal chosen()
        spacing: 8
        Text {
            width: 48
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            font.weight: Font.Bold
            color: Styles.secondaryText
        }
        AppTextButton {
            objectName: "contact_" + row.label
            anchors.verticalCenter: parent.verticalCenter
            variant: "AppSecondaryButton"
            size: "small"
            label: row.value
            // Named as its tooltip says, so that the button has a name
            // whatever the installation's contact value.
            semanticLabel: (row.label + " " + row.value).trim()
            AppToolTip {
                visible: parent.hovered_
                text: row.label + " " + row.value
            }
            action: () => row.chosen()
        }
    }

    contentItem: Column {
        width: Math.min(360, implicitWidth)
        spacing: 12
        Text {
            width: 360
            wrapMode: Text.Wrap
            text: "Need help using the product or understanding a feature?"
            color: Styles.secondaryText
        }
        // An installation that gives no help-centre address or no contact
        // shows no row for it: a button there would open nothing.
        Row {
            objectName: "helpCenterCard"
            visible: dialog.contacts !== null && dialog.contacts.helpCenterUrl !== ""
            spacing: 12
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "How to use Dareduziv"
                color: Styles.onSurface
            }
            AppTextButton {
                objectName: "visitHelpCenter"
                anchors.verticalCenter: parent.verticalCenter
                variant: "AppSecondaryButton"
                size: "small"
                label: "Visit Help Center"
                trailingIcon: "\ue89e"
                AppToolTip {
                    visible: parent.hovered_
                    text: "Open " + "Visit Help Center" + " in browser"
                }
                action: () => dialog.contacts.open(dialog.contacts.helpCenterUrl, dialog)
            }
        }
        Text {
            objectName: "contactIntro"
            visible: emailRow.visible || callRow.visible
            text: "If you prefer to contact us directly:"
            color: Styles.secondaryText
        }
        ContactRow {
            id: emailRow
            visible: value !== ""
            label: "Email"
            value: dialog.contacts !== null ? dialog.contacts.email : ""
            onChosen: dialog.contacts.open(dialog.contacts.emailLink, dialog)
        }
        ContactRow {
            id: callRow
            visible: value !== ""
            label: "Call"
            value: dialog.contacts !== null ? dialog.contacts.phoneDisplay : ""
            onChosen: dialog.contacts.open(dialog.contacts.phoneLink, dialog)
        }
    }
}

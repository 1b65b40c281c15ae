import QtQuick
import QtTest
import Ovelin.App

// The Support dialog: its lines in order, each link handed to the contacts
// with its address, and Close. The render is kept in the artifacts folder.
Item {
    id: stage
    width: 700
    height: 520

    QtObject {
        id: contactsModel
        property string email: "help@clinic-support.example"
        property string emailLink: "mailto:help@clinic-support.example"
        property string phoneDisplay: "(555) 010-0199"
        property string phoneLink: "tel:+15550100199"
        property string helpCenterUrl: "https://help.example.org/dareduziv"
        property var opened: []
        function open(address, view) { opened = opened.concat([address]) }
    }

    TestCase {
        name: "SupportDialog"
        when: windowShown

        Component {
            id: dialogComponent
            SupportDialog { contacts: contactsModel }
        }
        // An installation whose contact values are not filled in.
        QtObject {
            id: emptyContacts
            property string email: ""
            property string emailLink: ""
            property string phoneDisplay: ""
            property string phoneLink: ""
            property string helpCenterUrl: ""
            property var opened: []
            function open(address, view) { opened = opened.concat([address]) }
        }

        function init() {
            contactsModel.opened = []
            emptyContacts.opened = []
        }

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found !== null)
                    return found
            }
            return null
        }

        function test_links_and_close() {
            const dialog = createTemporaryObject(dialogComponent, stage)
            dialog.open()
            tryVerify(() => dialog.opened)
            tryCompare(dialog, "opacity", 1)
            const content = dialog.contentItem
            compare(findNamed(content, "contact_Email").label, "help@clinic-support.example")
            compare(findNamed(content, "contact_Call").label, "(555) 010-0199")
            waitForRendering(stage)
            grabImage(stage).save(fixture.artifactsDir + "/support_dialog.png")
            mouseClick(findNamed(content, "visitHelpCenter"))
            mouseClick(findNamed(content, "contact_Email"))
            mouseClick(findNamed(content, "contact_Call"))
            compare(contactsModel.opened, ["https://help.example.org/dareduziv", "mailto:help@clinic-support.example",
                                      "tel:+15550100199"])
            mouseClick(findNamed(dialog.header, "supportClose"))
            tryVerify(() => !dialog.visible)
        }

        // A screen reader finds the dialog by its title and each contact
        // button by its label and value; a Press opens the contact.
        function test_a_screen_reader_names_the_dialog_and_its_contacts_data() {
            return [{tag: "filled in", contacts: contactsModel, email: "Email help@clinic-support.example",
                     call: "Call (555) 010-0199", opened: ["mailto:help@clinic-support.example", "tel:+15550100199"]}]
        }
        function test_a_screen_reader_names_the_dialog_and_its_contacts(data) {
            const dialog = createTemporaryObject(dialogComponent, stage, {contacts: data.contacts})
            dialog.open()
            tryVerify(() => dialog.opened)
            compare(accessibility.role(dialog.contentItem.parent), Accessible.Dialog)
            compare(accessibility.name(dialog.contentItem.parent), "Support")
            const email = findNamed(dialog.contentItem, "contact_Email")
            const call = findNamed(dialog.contentItem, "contact_Call")
            compare(accessibility.name(email), data.email)
            compare(accessibility.name(call), data.call)
            verify(accessibility.press(email), "it has a Press action")
            verify(accessibility.press(call))
            compare(data.contacts.opened, data.opened)
            dialog.close()
            tryVerify(() => !dialog.visible)
        }

        // An installation whose values are not filled in offers no button
        // that would open nothing: neither the help centre's nor a
        // contact's, nor the line that leads to the contacts.
        function test_values_not_filled_in_show_no_dead_button() {
            const dialog = createTemporaryObject(dialogComponent, stage, {contacts: emptyContacts})
            dialog.open()
            tryVerify(() => dialog.opened)
            const content = dialog.contentItem
            verify(!findNamed(content, "helpCenterCard").visible, "the help centre's button opens nothing")
            verify(!findNamed(content, "contact_Email").visible, "the e-mail button opens nothing")
            verify(!findNamed(content, "contact_Call").visible, "the phone button opens nothing")
            verify(!findNamed(content, "contactIntro").visible)
            dialog.close()
            tryVerify(() => !dialog.visible)
        }
    }
}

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
    }
}

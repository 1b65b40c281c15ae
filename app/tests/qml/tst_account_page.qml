import QtQuick
import QtTest
import Ovelin.App

// The account page's "Log out": there only while someone is signed in; a
// click reaches the page's logout, and the button stays busy, taking no
// second click, while it runs. The render is kept in the artifacts folder.
Item {
    id: stage
    width: 900
    height: 600

    // The page's actions as the page sees them.
    QtObject {
        id: account

        property bool loggingOut: false
        property int logouts: 0
        function logout() {
            logouts += 1
            loggingOut = true
        }
    }

    TestCase {
        name: "AccountPageLogout"
        when: windowShown

        Component {
            id: pageComponent
            AccountPage {}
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

        function test_logout() {
            const page = createTemporaryObject(pageComponent, stage, {width: 900, height: 600})
            verify(page !== null)
            const button = findNamed(page, "logoutButton")
            verify(!button.visible)
            page.account = account
            verify(button.visible)
            compare(button.label, "Log out")
            verify(!button.isLoading)
            waitForRendering(page)
            grabImage(page).save(fixture.artifactsDir + "/account_page_logout.png")
            mouseClick(button)
            compare(account.logouts, 1)
            verify(button.isLoading)
            mouseClick(button)
            compare(account.logouts, 1)
            account.loggingOut = false
            verify(!button.isLoading)
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtTest
import Ovelin.App
import Ovelin.Shell

// The small shared controls rendered offscreen: the slow-network notice by
// quality with its dismiss control, the centred page's margins at 1000 and
// 1224 px, the spinner as assistive technology reads it, the section card.
// The render is kept as an artefact.
Item {
    id: stage
    width: 1300
    height: 900

    Component {
        id: noticeComponent
        NetworkQualityNotice { width: 600 }
    }
    Component {
        id: pageComponent
        CenteredPageLayout {
            height: 800
            headerContent: Component { Rectangle { objectName: "pageHeader"; implicitHeight: 60; color: "#EEF3FF" } }
            mainContent: Component { Rectangle { objectName: "pageMain"; implicitHeight: 100; color: "#FFFFFF" } }
            bottomContent: Component { Rectangle { objectName: "pageBottom"; color: "#F4F6FE" } }
        }
    }
    Component {
        id: controlsComponent
        Column {
            spacing: 12
            width: 600
            SectionCard {
                width: 600
                title: "Microphone"
                Text { text: "Select the microphone to use for dictation." }
            }
            LoadingSpinner {}
        }
    }

    TestCase {
        name: "SharedControlRules"
        when: windowShown

        function test_slow_network_notice_by_quality() {
            const rows = [["excellent", "Good connection"], ["good", "Good connection"],
                          ["moderate", "Network may be slow"],
                          ["poor", "Poor network connection detected. Try switching networks."],
                          ["unknown", "Checking network quality…"]]
            let dismissed = 0
            for (const [quality, text] of rows) {
                const notice = createTemporaryObject(noticeComponent, stage,
                                                     {quality: quality, dismissHandler: () => ++dismissed})
                compare(findChild(notice, "networkQualityText").text, text, quality)
                verify(Qt.colorEqual(notice.color, "#CC7A00"))
            }
            const notice = createTemporaryObject(noticeComponent, stage, {quality: "poor",
                                                                           dismissHandler: () => ++dismissed})
            const dismiss = findChild(notice, "dismissIconButton")
            compare(dismiss.width, 40)
            verify(dismiss.height >= 24)
            mouseClick(dismiss)
            compare(dismissed, 1)
            waitForRendering(notice)
            grabImage(notice).save(fixture.artifactsDir + "/network_quality_notice.png")
        }

        function test_centred_page_margins() {
            for (const [width, margin] of [[1000, 0], [1224, 100]]) {
                const page = createTemporaryObject(pageComponent, stage, {width: width})
                const content = findChild(page, "centeredPageContent")
                compare(content.x, margin, "width " + width)
                compare(content.width, width - 2 * margin)
                compare(findChild(page, "pageBottom").height, 286)
                compare(findChild(page, "pageMain").height, 800 - 60 - 286)
                verify(page.ScrollBar.vertical.policy === ScrollBar.AlwaysOn)
            }
        }

        function test_cards_and_spinner() {
            const controls = createTemporaryObject(controlsComponent, stage)
            compare(findChild(controls, "sectionCardTitle").text, "Microphone")
            const spinner = findChild(controls, "loadingSpinner")
            compare(spinner.width, 20)
            compare(spinner.Accessible.name, "LoadingSpinner")
            waitForRendering(controls)
            grabImage(controls).save(fixture.artifactsDir + "/shared_controls.png")
        }
    }
}

import QtQuick
import QtTest
import Ovelin.App
import Ovelin.Shell

// The home page's guides section drawn offscreen from rows as its model
// gives them: a picture for the lessons that have one, the EHR lesson's
// icon on a tinted square, each status at the right; a tap starts the
// row's lesson, and while a tour runs no row takes one. Kept as an
// artefact.
Item {
    id: stage
    width: 700
    height: 400

    QtObject {
        id: guides
        property bool enabled: true
        property var rows: [
            {guide: "basics", title: "Dareduziv basics", description: "Learn to dictate, insert a macro, and move between fields.",
             icon: "\uf1c9", art: "assets/guide_dareduziv_basics.svg", status: "Resume"},
            {guide: "ehr", title: "Try in your EHR", description: "Dictate, insert a macro, and fill fields in your EHR.",
             icon: "\ue30a", art: "", status: "Not started"},
            {guide: "flow", title: "Autofill", description: "Fill multiple macro fields by speaking naturally.",
             icon: "\ue877", art: "assets/guide_autofill.svg", status: "Not started"},
            {guide: "macro", title: "Macro", description: "Create reusable templates with custom placeholders.",
             icon: "\ue873", art: "assets/guide_macro.svg", status: ""}
        ]
        property var started: []
        function start(guide) { started = started.concat([guide]) }
    }

    TestCase {
        name: "HomeGuides"
        when: windowShown

        Component {
            id: cardComponent
            HomeGuidesCard { x: 16; y: 16; width: 560 }
        }

        function itemNamed(root, name) {
            if (root.objectName === name) return root
            for (let i = 0; i < root.children.length; ++i) {
                const found = itemNamed(root.children[i], name)
                if (found) return found
            }
            return null
        }

        function init() {
            guides.enabled = true
            guides.started = []
        }

        function test_rowsShowTheirPicturesAndStatusesAndATapStartsTheLesson() {
            const card = createTemporaryObject(cardComponent, stage, {model: guides})
            waitForRendering(card)
            compare(itemNamed(card, "guidesHeader").text, "Dareduziv guides")
            const basics = itemNamed(card, "homeGuide_basics")
            const ehr = itemNamed(card, "homeGuide_ehr")
            verify(basics !== null && ehr !== null)
            compare(itemNamed(basics, "guideStatus").text, "Resume")
            compare(itemNamed(ehr, "guideStatus").text, "Not started")
            compare(itemNamed(itemNamed(card, "homeGuide_macro"), "guideStatus").text, "")
            // The pictures drawn (the EHR lesson has its icon instead).
            tryCompare(itemNamed(basics, "guideArt"), "status", Image.Ready)
            verify(!itemNamed(ehr, "guideArt").visible)
            // The rows in the model's order, one under the other.
            verify(ehr.y > basics.y)
            mouseClick(ehr)
            compare(guides.started, ["ehr"])
            grabImage(stage).save(fixture.artifactsDir + "/onboarding_home_guides.png")
        }

        function test_whileATourRunsNoRowTakesATap() {
            guides.enabled = false
            const card = createTemporaryObject(cardComponent, stage, {model: guides})
            waitForRendering(card)
            const basics = itemNamed(card, "homeGuide_basics")
            verify(basics.opacity < 1)
            mouseClick(basics)
            basics.activate()
            compare(guides.started, [])
            grabImage(stage).save(fixture.artifactsDir + "/onboarding_home_guides_disabled.png")
        }
    }
}

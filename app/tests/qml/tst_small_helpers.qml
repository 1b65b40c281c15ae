import QtQuick
import QtTest
import Ovelin.App

// Small helpers other screens place: the notice's countdown bar and its
// hold, the tour's spotlight barrier and tap target, the macro practice's
// caret preview, the practice field wrapper, a list's scroll edges, a
// history row's highlight and a control's copy of its first value.
Item {
    id: stage
    width: 600
    height: 400

    TestCase {
        name: "SmallHelpers"
        when: windowShown

        Component {
            id: countdownComponent
            CountdownBar { width: 300; duration: 600 }
        }
        Component {
            id: tourLayerComponent
            Item {
                property int underneath: 0
                property int tapped: 0
                property alias barrier: barrier
                width: 600
                height: 400
                MouseArea { anchors.fill: parent; onClicked: parent.underneath++ }
                SpotlightBarrier {
                    id: barrier
                    anchors.fill: parent
                    spotlight: ({left: 100, top: 100, right: 300, bottom: 200})
                }
                SpotlightTapTarget {
                    spotlight: barrier.spotlight
                    action: function() { parent.tapped++ }
                }
            }
        }
        Component {
            id: caretComponent
            MacroPracticeCaretPreview {}
        }
        Component {
            id: wrapperComponent
            PracticeFieldWrapper {
                width: 200
                height: 40
                field: Component { TextInput { objectName: "practiceField"; focus: true } }
            }
        }
        Component {
            id: listComponent
            Flickable {
                id: flickable
                width: 200
                height: 100
                contentHeight: 300
                property alias flags: flags
                ScrollEdgeFlags { id: flags; target: flickable }
            }
        }
        Component {
            id: controllerComponent
            QtObject {
                property int gained: 0
                function focusGained() { gained++ }
            }
        }

        Component {
            id: rowComponent
            HighlightedRow { width: 200; height: 40 }
        }
        Component {
            id: copyComponent
            Item {
                id: holder
                property var given: ({version: "2.4.0", notes: ["faster start"]})
                property alias copy: copy
                InitialValueCopy { id: copy; initialValue: holder.given }
            }
        }

        function test_aRowMadeHighlightedStartsItsHighlightAtOnce() {
            const lit = createTemporaryObject(rowComponent, stage, {highlighted: true})
            verify(lit.fading, "the fade runs from the start")
            tryCompare(lit, "level", 1, 5000)
            lit.highlighted = false
            tryCompare(lit, "level", 0, 5000)

            const plain = createTemporaryObject(rowComponent, stage)
            verify(!plain.fading)
            compare(plain.level, 0)
            plain.highlighted = true
            verify(plain.fading)
        }

        function test_aControlKeepsItsOwnCopyOfTheValueItWasCreatedWith() {
            const holder = createTemporaryObject(copyComponent, stage)
            const first = holder.given
            compare(holder.copy.value.version, "2.4.0")
            holder.given = {version: "2.5.0", notes: []}
            compare(holder.copy.value.version, "2.4.0", "a later value does not reach the copy")
            holder.copy.value.version = "edited"
            compare(first.version, "2.4.0", "the copy is the control's own")
            compare(holder.copy.value.version, "edited")
        }

        function test_aHeldCountdownStopsAndGoesOnFromWhereItStood() {
            const bar = createTemporaryObject(countdownComponent, stage)
            tryVerify(function() { return bar.progress > 0.2 }, 5000)
            bar.hold = true
            const held = bar.progress
            wait(0)
            compare(bar.progress, held, "held: it stands still")
            verify(!bar.completed)
            bar.hold = false
            tryVerify(function() { return bar.completed }, 5000, "released: it runs to the end")
            // Completed, a hold and its release start nothing again.
            bar.hold = true
            bar.hold = false
            compare(bar.progress, 1)
        }

        function test_theBarrierSwallowsTapsOutsideTheSpotlightAndTheTargetTakesThoseInside() {
            const layer = createTemporaryObject(tourLayerComponent, stage)
            for (const [x, y] of [[50, 50], [200, 300], [50, 150], [400, 150]]) mouseClick(layer, x, y)
            compare(layer.underneath, 0, "every tap outside the spotlight was swallowed")
            mouseClick(layer, 200, 150)
            compare(layer.tapped, 1)
            compare(layer.underneath, 0)
            layer.barrier.spotlight = null
            mouseClick(layer, 50, 50)
            compare(layer.underneath, 1, "without a spotlight the barrier is empty")
        }

        function test_theCaretMarkerAndThePalette() {
            const hovered = []
            const chosen = []
            const preview = createTemporaryObject(caretComponent, stage, {
                text: "", paletteEntries: [{label: "Text field"}, {label: "Dropdown"}],
                onEntrySelected: function(i) { chosen.push(i) }, onEntryHovered: function(i) { hovered.push(i) }
            })
            const marker = findChild(preview, "macro_cursor")
            compare(findChild(preview, "macroPracticeText").visible, false, "no text: only the marker")
            compare(findChild(preview, "macroCaretBar").visible, true)
            compare(findChild(preview, "macroCaretBar").width, 2)
            compare(marker.height, 20)
            preview.text = "Exam: /"
            preview.paletteOpen = true
            compare(marker.width, 1)
            compare(findChild(preview, "macroCaretBar").visible, false)
            const palette = findChild(preview, "macroPracticePalette")
            tryVerify(function() { return palette.visible && palette.children.length >= 2 })
            mouseMove(palette.children[1], 10, 10)
            mouseClick(palette.children[1])
            compare(chosen, [1])
            verify(hovered.indexOf(1) >= 0)
        }

        function test_theWrapperTakesTheFocusAfterTheFirstFrameAndTellsTheController() {
            const controller = createTemporaryObject(controllerComponent, stage)
            const wrapper = createTemporaryObject(wrapperComponent, stage, {controller: controller})
            tryCompare(wrapper, "fieldFocused", true)
            compare(controller.gained, 1)
            stage.forceActiveFocus()
            tryCompare(wrapper, "fieldFocused", false)
            compare(controller.gained, 1, "a loss is recorded, not told")
        }

        function test_aListsScrollEdges() {
            const list = createTemporaryObject(listComponent, stage)
            verify(list.flags.canScroll)
            verify(!list.flags.awayFromTop)
            verify(list.flags.moreBelow)
            list.contentY = 200
            verify(list.flags.awayFromTop)
            verify(!list.flags.moreBelow)
            list.contentHeight = 50
            verify(!list.flags.canScroll)
            verify(!list.flags.moreBelow)
        }
    }
}

import QtQuick
import QtTest
import Ovelin.App

// Small helpers other screens place: the tour's spotlight barrier and tap
// target, a history row's highlight and a control's copy of its first
// value.
Item {
    id: stage
    width: 600
    height: 400

    TestCase {
        name: "SmallHelpers"
        when: windowShown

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
    }
}

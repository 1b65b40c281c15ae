import QtQuick
import QtTest
import Ovelin.App

// Small helpers other screens place: the tour's spotlight barrier and tap
// target.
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

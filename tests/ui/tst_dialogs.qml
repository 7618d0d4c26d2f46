import QtQuick
import QtTest
import Veln

// The objects under test live in a visible root: a TestCase item itself is never shown.
Item {
    id: root
    width: 390
    height: 844

    TestCase {
        id: testCase
        name: "BaseDialog"
        when: windowShown

        Component {
            id: dialogComponent
            BaseDialog {
                Text { text: "Body" }
            }
        }
        SignalSpy {
            id: closedSpy
            signalName: "closed"
        }

        function init() {
            ScreenScale.setViewSize(390, 844)
            closedSpy.clear()
        }

        function closeButton(dialog) {
            return findChild(dialog, "dialogClose")
        }

        function test_closeWithoutActionClosesWithNoResult() {
            const dialog = createTemporaryObject(dialogComponent, root)
            closedSpy.target = dialog
            mouseClick(closeButton(dialog))
            compare(closedSpy.count, 1)
            compare(closedSpy.signalArguments[0][0], undefined)
        }

        function test_closeActionReplacesClosing() {
            let runs = 0
            const dialog = createTemporaryObject(dialogComponent, root, { closeAction: function() { runs += 1 } })
            closedSpy.target = dialog
            mouseClick(closeButton(dialog))
            compare(runs, 1)
            compare(closedSpy.count, 0)
        }

        function test_closeWithResult() {
            const dialog = createTemporaryObject(dialogComponent, root)
            closedSpy.target = dialog
            dialog.close(true)
            compare(closedSpy.count, 1)
            compare(closedSpy.signalArguments[0][0], true)
        }

        function test_frame() {
            const dialog = createTemporaryObject(dialogComponent, root)
            const surface = dialog
            compare(surface.width, 390 - 32)
            compare(surface.radius, 28)
            compare(surface.color, Qt.color("white"))
            const close = closeButton(dialog)
            const corner = close.mapToItem(surface, close.width, 0)
            compare(corner.x, surface.width - 16)
            compare(corner.y, 20)
        }
    }
}

import QtQuick
import QtTest
import Veln

// The application frame feeds the scaling with the window's view size and mounts the root
// notice messenger.
Item {
    id: root
    width: 430
    height: 932

    TestCase {
        id: testCase
        name: "Main"
        when: windowShown

        Component {
            id: mainComponent
            Main { }
        }

        function cleanup() {
            ScreenScale.setViewSize(390, 844)
        }

        function test_frameAndScaling() {
            const main = createTemporaryObject(mainComponent, root)
            const frame = findChild(main, "designFrame")
            compare(frame.width, 390)
            compare(frame.height, 844)
            compare(frame.x, 20)
            compare(ScreenScale.viewWidth, 430)
            compare(ScreenScale.viewHeight, 932)
            root.width = 400
            compare(ScreenScale.viewWidth, 400)
            compare(frame.width, 390)
            root.width = 430
        }

        function test_rootMessengerMountedAndNoErrorView() {
            const main = createTemporaryObject(mainComponent, root)
            const host = findChild(main, "snackBarHost")
            verify(host.rootMessenger)
            verify(!findChild(main, "translationError"))
        }
    }
}

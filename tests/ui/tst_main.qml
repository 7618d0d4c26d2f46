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

        // The frame is never larger than the window; its corners are rounded only where the
        // backdrop surrounds it (covered corners at the window's edge would be dark notches).
        function test_frameFitsTheWindow_data() {
            return [
                { tag: "360 × 700", width: 360, height: 700, frameWidth: 360, frameHeight: 700, rounded: false },
                { tag: "390 × 700", width: 390, height: 700, frameWidth: 390, frameHeight: 700, rounded: false },
                { tag: "390 × 844", width: 390, height: 844, frameWidth: 390, frameHeight: 844, rounded: false },
                { tag: "430 × 932", width: 430, height: 932, frameWidth: 390, frameHeight: 844, rounded: true },
            ]
        }
        function test_frameFitsTheWindow(data) {
            root.width = data.width
            root.height = data.height
            const main = createTemporaryObject(mainComponent, root)
            const frame = findChild(main, "designFrame")
            compare(frame.width, data.frameWidth)
            compare(frame.height, data.frameHeight)
            const topLeft = frame.mapToItem(root, 0, 0)
            verify(topLeft.x >= 0 && topLeft.y >= 0)
            compare(findChild(main, "frameCorners").visible, data.rounded)
            root.width = 430
            root.height = 932
        }

        function test_rootMessengerMountedAndNoErrorView() {
            const main = createTemporaryObject(mainComponent, root)
            const host = findChild(main, "snackBarHost")
            verify(host.rootMessenger)
            verify(!findChild(main, "translationError"))
        }
    }
}

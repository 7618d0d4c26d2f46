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
        name: "Notices"
        when: windowShown

        Component {
            id: hostComponent
            SnackBarHost { }
        }

        function init() {
            ScreenScale.setViewSize(390, 844)
        }

        function test_oneAfterAnotherInOrder() {
            const host = createTemporaryObject(hostComponent, root)
            const strip = findChild(host, "snackBar")
            host.messenger.showNotice("first", SnackBarType.Error)
            host.messenger.showNotice("second", SnackBarType.Error)
            compare(strip.text, "first")
            compare(host.messenger.queued, 1)
            compare(strip.color, WidgetKit.snackBarColor(SnackBarType.Error))
            host.messenger.expire()
            host.messenger.finishClosing()
            compare(strip.text, "second")
            compare(host.messenger.queued, 0)
        }

        function test_stripLook() {
            const host = createTemporaryObject(hostComponent, root)
            const strip = findChild(host, "snackBar")
            host.messenger.showNotice("short", SnackBarType.Error)
            compare(strip.radius, 58)
            const text = findChild(strip, "snackBarText")
            compare(text.color, Qt.color("white"))
            compare(text.font.pixelSize, 16)
            const icon = findChild(strip, "snackBarIcon")
            compare(icon.color, Qt.color("white"))
            verify(icon.valid)
            compare(strip.x, 15)
            compare(strip.y + strip.height, host.height - 10)
            compare(icon.mapToItem(strip, 0, 0).x, 16)
        }

        function test_longMessageWrapsAndIconKeepsItsSize() {
            const host = createTemporaryObject(hostComponent, root)
            const strip = findChild(host, "snackBar")
            const icon = findChild(strip, "snackBarIcon")
            const text = findChild(strip, "snackBarText")
            host.messenger.showNotice("short", SnackBarType.Error)
            // Layouts settle on the next polish.
            tryVerify(function() { return icon.width > 0 && text.lineCount === 1 })
            const oneLine = strip.height
            host.messenger.expire()
            host.messenger.finishClosing()
            host.messenger.showNotice("A message long enough to need several lines inside the strip, "
                                      + "because it explains what went wrong in some detail.", SnackBarType.Error)
            tryVerify(function() { return text.lineCount > 1 })
            tryVerify(function() { return strip.height > oneLine })
            compare(icon.width, icon.implicitWidth)
            compare(icon.mapToItem(strip, 0, 0).x, 16)
            verify(text.x + text.width <= strip.width - 16)
        }
    }
}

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
        name: "Loaders"
        when: windowShown

        Component {
            id: boxInParent
            Item {
                width: 300
                property alias box: box
                ShimmerBox { id: box; height: 20 }
            }
        }
        Component {
            id: shadowComponent
            ShadowBox {
                property alias child: child
                Rectangle { id: child; implicitWidth: 50; implicitHeight: 30 }
            }
        }
        Component {
            id: wrapperInParent
            Item {
                width: 300
                height: 100
                property alias wrapper: wrapper
                ShimmerWrapper {
                    id: wrapper
                    width: parent.width
                    Column {
                        width: parent.width
                        ShimmerBox { height: 20 }
                    }
                }
            }
        }
        Component {
            id: loaderComponent
            LoaderIndicator { }
        }

        function init() {
            ScreenScale.setViewSize(390, 844)
        }

        function test_shimmerBoxWithoutWidthFills() {
            const holder = createTemporaryObject(boxInParent, root)
            compare(holder.box.width, 300)
            holder.width = 200
            compare(holder.box.width, 200)
            compare(holder.box.color, AppColors.skeleton)
            compare(holder.box.radius, 0)
        }

        function test_shimmerBoxWithWidth() {
            const holder = createTemporaryObject(boxInParent, root)
            holder.box.width = 120
            compare(holder.box.width, 120)
        }

        function test_shadowBoxDefaultPadding() {
            const box = createTemporaryObject(shadowComponent, root)
            const at = box.child.mapToItem(box, 0, 0)
            compare(at.x, 16)
            compare(at.y, 16)
            compare(box.implicitWidth, 50 + 32)
            compare(box.implicitHeight, 30 + 32)
            ScreenScale.setViewSize(195, 844)
            compare(box.child.mapToItem(box, 0, 0).x, 8)
        }

        function test_shadowBoxPaddingAndMargin() {
            const box = createTemporaryObject(shadowComponent, root, { padding: 4, margin: 10, radius: 12 })
            const at = box.child.mapToItem(box, 0, 0)
            compare(at.x, 14)
            compare(box.card.radius, 12)
            compare(box.implicitWidth, 50 + 8 + 20)
        }

        function test_shimmerRunsOnlyWhileVisible_data() {
            return [
                { tag: "with shader effects", effects: true },
                { tag: "software renderer: never", effects: false },
            ]
        }
        function test_shimmerRunsOnlyWhileVisible(data) {
            const holder = createTemporaryObject(wrapperInParent, root)
            // Offscreen tests draw with the software renderer; the rule is tested with the
            // effects a GPU renderer has, and without them.
            holder.wrapper.effects = data.effects
            compare(holder.wrapper.height, 20)
            compare(holder.wrapper.running, data.effects)
            holder.visible = false
            compare(holder.wrapper.running, false)
            holder.visible = true
            compare(holder.wrapper.running, data.effects)
            holder.wrapper.width = 0
            compare(holder.wrapper.running, false)
        }

        function test_loaderSizeAndVisibility() {
            const loader = createTemporaryObject(loaderComponent, root)
            compare(loader.width, 40)
            compare(loader.strokeWidth, 4)
            verify(loader.running)
            loader.visible = false
            verify(!loader.running)
        }
    }
}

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
        name: "Buttons"
        when: windowShown

        Component {
            id: filled
            RoundedFilledButton { label: "Go" }
        }
        Component {
            id: outline
            RoundedOutlineButton { label: "Go" }
        }
        SignalSpy {
            id: clicks
            signalName: "clicked"
        }

        function init() {
            ScreenScale.setViewSize(390, 844)
            clicks.clear()
        }

        function test_withoutActionIgnoresTaps_data() {
            return [
                { tag: "filled", component: filled },
                { tag: "outline", component: outline },
            ]
        }

        function test_withoutActionIgnoresTaps(data) {
            const button = createTemporaryObject(data.component, root)
            clicks.target = button
            verify(!button.enabled)
            mouseClick(button)
            compare(clicks.count, 0)
        }

        function test_actionRunsOnTap_data() {
            return test_withoutActionIgnoresTaps_data()
        }

        function test_actionRunsOnTap(data) {
            let runs = 0
            const button = createTemporaryObject(data.component, root, { pressAction: function() { runs += 1 } })
            verify(button.enabled)
            mouseClick(button)
            compare(runs, 1)
        }

        function test_defaultPadding() {
            const button = createTemporaryObject(filled, root)
            compare(button.leftPadding, 22)
            compare(button.rightPadding, 22)
            compare(button.topPadding, 16)
            compare(button.bottomPadding, 16)
            // Radius-scaled: follows the smaller factor.
            ScreenScale.setViewSize(780, 422)
            compare(button.leftPadding, 11)
            compare(button.topPadding, 8)
        }

        function test_paddingOverride() {
            const button = createTemporaryObject(filled, root, { horizontalPadding: 5, verticalPadding: 7 })
            compare(button.leftPadding, 5)
            compare(button.rightPadding, 5)
            compare(button.topPadding, 7)
            compare(button.bottomPadding, 7)
            compare(button.contentItem.x, 5)
            compare(button.contentItem.y, 7)
        }

        function test_variantColours() {
            const primary = createTemporaryObject(filled, root, { pressAction: function() {} })
            const secondary = createTemporaryObject(filled, root, { pressAction: function() {}, variant: RoundButtonVariant.Secondary })
            compare(primary.background.color, AppColors.positive)
            compare(secondary.background.color, AppColors.accent)
            compare(primary.contentItem.color, Qt.color("white"))
            compare(primary.background.radius, 30)
        }

        function test_outlineLook() {
            const button = createTemporaryObject(outline, root, { pressAction: function() {} })
            compare(button.background.border.color, AppColors.accent)
            compare(button.background.border.width, 1)
            compare(button.contentItem.color, AppColors.accent)
            compare(button.leftPadding, 22)
        }
    }
}

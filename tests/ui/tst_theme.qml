import QtQuick
import QtTest
import Veln

Item {
    id: root
    width: 390
    height: 844

    TestCase {
        id: testCase
        name: "Theme"
        when: windowShown

        Component {
            id: textButton
            AppTextButton { label: "More" }
        }
        Component {
            id: bar
            AppBar { title: "Title"; width: root.width }
        }
        Component {
            id: styled
            StyledText { text: "x"; textStyle: VelnVpnStyles.bodyVariant }
        }

        function cleanup() {
            ScreenScale.setViewSize(390, 844)
        }

        function test_textButtonSize() {
            const button = createTemporaryObject(textButton, root)
            compare(button.width, 390)
            compare(button.height, 36)
            verify(!button.enabled)
            ScreenScale.setViewSize(390, 422)
            compare(button.height, 18)
        }

        function test_appBarBackOnlyWithAction() {
            const plain = createTemporaryObject(bar, root)
            verify(!findChild(plain, "appBarBack").visible)
            let backs = 0
            const withBack = createTemporaryObject(bar, root, { backAction: function() { backs += 1 } })
            const back = findChild(withBack, "appBarBack")
            verify(back.visible)
            mouseClick(back)
            compare(backs, 1)
            compare(withBack.background.color, Qt.rgba(0, 0, 0, 0))
        }

        function test_styledTextScalesWithWidth() {
            const text = createTemporaryObject(styled, root)
            compare(text.font.pixelSize, 16)
            compare(text.font.family, "Inter")
            compare(text.lineHeight, 24)
            compare(text.color, AppColors.ink)
            ScreenScale.setViewSize(780, 844)
            compare(text.font.pixelSize, 32)
            compare(text.lineHeight, 48)
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Veln

// One fact of the security warning: icon, label and, aligned to the end on one line (cut with an
// ellipsis), the value. A highlighted card is tinted in the warning red and ends with the
// vulnerable mark.
Rectangle {
    id: card

    property url icon
    property string label
    property string value
    property bool highlighted: false

    implicitHeight: ScreenScale.h(48)
    radius: ScreenScale.r(12)
    color: card.highlighted ? ColorAdjust.withOpacity(AppColors.alert, 0.05) : AppColors.white
    border.width: 1
    border.color: card.highlighted ? ColorAdjust.withOpacity(AppColors.alert, 0.15) : AppColors.border

    Accessible.role: Accessible.StaticText
    Accessible.name: card.label + ": " + card.value

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: ScreenScale.w(16)
        anchors.rightMargin: ScreenScale.w(16)
        spacing: ScreenScale.w(10)

        TintedIcon {
            Layout.preferredWidth: ScreenScale.r(20)
            Layout.preferredHeight: ScreenScale.r(20)
            source: card.icon
            color: AppColors.ink
        }

        StyledText {
            objectName: "cardLabel"
            textStyle: VelnVpnStyles.securityStatusText
            color: AppColors.ink
            text: card.label
            maximumLineCount: 1
        }

        StyledText {
            objectName: "cardValue"
            Layout.fillWidth: true
            textStyle: VelnVpnStyles.securityStatusText
            color: card.highlighted ? AppColors.alert : AppColors.inkSecondary
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            maximumLineCount: 1
            text: card.value
        }

        TintedIcon {
            objectName: "vulnerableMark"
            visible: card.highlighted
            Layout.preferredWidth: ScreenScale.r(20)
            Layout.preferredHeight: ScreenScale.r(20)
            source: "qrc:/assets/icons/vulnerable.svg"
            color: AppColors.alert
        }
    }
}

import QtQuick
import Veln

// Text in one of the named styles (VelnVpnStyles), scaled as a font size. The style carries
// no colour: set `color` (main ink by default).
Text {
    id: styled

    property var textStyle: VelnVpnStyles.bodyVariant

    readonly property real fontScale: ScreenScale.scaleText

    color: styled.textStyle.hasColor ? styled.textStyle.color : AppColors.ink
    font: styled.textStyle.font(styled.fontScale)
    lineHeightMode: styled.textStyle.height > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: styled.textStyle.height > 0 ? styled.textStyle.lineHeightPixels(styled.fontScale) : 1.0
}

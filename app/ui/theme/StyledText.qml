import QtQuick
import Veln

// Text in one of the named styles (VelnVpnStyles), scaled as a font size. The style carries
// no colour: set `color` (main ink by default). Plain text unless a use sets its own format:
// much of what is shown comes from outside (backend messages, the IP service, server and user
// names), and as rich text an <img src=...> in it would make the app fetch that address.
Text {
    id: styled

    textFormat: Text.PlainText

    property var textStyle: VelnVpnStyles.bodyVariant

    readonly property real fontScale: ScreenScale.scaleText

    color: styled.textStyle.hasColor ? styled.textStyle.color : AppColors.ink
    font: styled.textStyle.font(styled.fontScale)
    lineHeightMode: styled.textStyle.height > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: styled.textStyle.height > 0 ? styled.textStyle.lineHeightPixels(styled.fontScale) : 1.0
}

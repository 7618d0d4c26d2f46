import QtQuick
import Veln

// The rounded buttons' label: buttonTextVariant, centred, with its leading split evenly
// above and below the glyphs.
StyledText {
    textStyle: VelnVpnStyles.buttonTextVariant
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
}

import QtQuick
import Veln

// The time connected, "HH:MM:SS", dimmed while no session runs; 00:00:00 when disconnected.
StyledText {
    objectName: "connectionTimer"
    textStyle: VelnVpnStyles.timerExtraLarge
    // Digits and colons need no text shaping; laid out again every second while connected, the
    // shaping would be most of what an idle connected client spends.
    font: {
        const font = textStyle.font(fontScale)
        font.preferShaping = false
        return font
    }
    textFormat: Text.PlainText
    color: AppColors.ink
    opacity: VpnProvider.isSessionRunning ? 1 : 0.4
    // Not followed while the window is hidden (in the tray) or minimised: nobody sees it, and the
    // layout every second would be most of what the client does there. Shown again, it reads
    // the time at once.
    readonly property bool seen: Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized
    text: !seen ? "" : VpnProvider.status === VpnStatus.Disconnected ? "00:00:00" : VpnProvider.connectionTimeText
    horizontalAlignment: Text.AlignHCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

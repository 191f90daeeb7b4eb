pragma Singleton
import QtQuick
import Calvex

// Every design token of the interface; view QML takes colours, sizes, type and durations from here
// and writes none of its own. The colour roles switch between the light and the dark set with the
// desktop's preference (DesktopAppearance), live.
//
// Colours (each a role, the same name in both sets):
//   surfaces   window, surface, surfaceMuted, surfaceSunken, sidebar, rail, raised, tooltip
//   lines      border, borderStrong, separator
//   text       text, textMuted, textSubtle, textDisabled, textOnAccent, textOnTooltip, placeholder
//   states     transparent, hover, pressed, selected, selectedText, focusRing, backdrop, shadow
//   accent     accent (indigo), accentHover, accentPressed, accentSubtle (pale indigo), accentText
//   tones      danger (red), dangerHover, dangerSubtle, dangerText; warning (amber), warningSubtle,
//              warningText; success (green), successSubtle, successText; away (yellow),
//              favourite (yellow), info (blue), infoSubtle, infoText, agent (blue), orange,
//              purple, pink, codeText, codeBackground, link
//   presence   online (green), presenceAway (yellow), offline (grey), presenceAgent (blue)
// Spacing    space0 (0), spaceHalf (2), space1 (4), space1_5 (6), space2 (8), space3 (12),
//            space4 (16), space5 (20), space6 (24), space8 (32), space10 (40), space12 (48)
// Radii      radiusSm (4), radiusMd (6), radiusLg (8), radiusXl (12), radius2xl (16),
//            radiusFull (a pill or a circle)
// Type       fontFamily, emojiFamily, iconFamily, monoFamily; sizes fontXs (11), fontSm (12),
//            fontBase (14), fontMd (15), fontLg (16), fontXl (18), font2xl (20), font3xl (24),
//            font4xl (30); weights weightRegular, weightMedium, weightSemiBold, weightBold;
//            lineHeight (relative)
// Durations  durationFast (100), durationNormal (150), durationSlow (250), durationPulse (1000),
//            tooltipDelay (500)
// Controls   controlHeightSm (28), controlHeight (32), controlHeightLg (40), iconXs (14),
//            iconSm (16), iconMd (20), iconLg (24), iconXl (32), borderWidth (1),
//            focusRingWidth (2), avatarXs (20), avatarSm (24), avatarMd (32), avatarLg (36),
//            avatarXl (48), badgeHeight (18), dotSm (8), dotMd (10), dotLg (12), opacityDisabled
// Frame      navRailWidth (64), navButtonSize (48), sidebarWidth (256), dragStripHeight (32),
//            headerHeight (48), recentMenuWidth (256), searchMaxWidth (576), keyHintMinWidth (640),
//            popoverWidth (240), modalWidthSm/Md/Lg/Xl (384/448/512/576), modalMaxHeight (0.9),
//            emptyPictureSize (64), backdropBlur (12, the backdrop's scale-down), zPopover, zModal
// Area tokens that only one view needs go in the section of that area at the end.
QtObject {
    id: theme

    readonly property bool dark: DesktopAppearance.dark

    // Surfaces.
    readonly property color window: dark ? "#111318" : "#ffffff"
    readonly property color surface: dark ? "#16181d" : "#ffffff"
    readonly property color surfaceMuted: dark ? "#1d2027" : "#f9fafb"
    readonly property color surfaceSunken: dark ? "#0d0f13" : "#f3f4f6"
    readonly property color sidebar: dark ? "#181a20" : "#f7f7f9"
    readonly property color rail: dark ? "#0f1115" : "#eef0f4"
    readonly property color raised: dark ? "#22252d" : "#ffffff"
    readonly property color tooltip: dark ? "#e5e7eb" : "#1f2937"

    // Lines.
    readonly property color border: dark ? "#2c3038" : "#e5e7eb"
    readonly property color borderStrong: dark ? "#3b404a" : "#d1d5db"
    readonly property color separator: dark ? "#262a31" : "#e5e7eb"

    // Text.
    readonly property color text: dark ? "#e6e8ec" : "#111827"
    readonly property color textMuted: dark ? "#a3a9b5" : "#4b5563"
    readonly property color textSubtle: dark ? "#7d8390" : "#6b7280"
    readonly property color textDisabled: dark ? "#5a606b" : "#9ca3af"
    readonly property color textOnAccent: "#ffffff"
    readonly property color textOnTooltip: dark ? "#111827" : "#f9fafb"
    readonly property color placeholder: dark ? "#6b7280" : "#9ca3af"

    // Interaction states.
    // Eight-digit colours are "#aarrggbb": the alpha byte comes first.
    readonly property color transparent: "transparent"
    readonly property color hover: dark ? "#0fffffff" : "#0a000000"
    readonly property color pressed: dark ? "#1affffff" : "#14000000"
    // The active row under white text: a shade deeper than the dark set's accent, so that the
    // text keeps its contrast.
    readonly property color selected: dark ? "#4f46e5" : accent
    readonly property color selectedText: textOnAccent
    readonly property color focusRing: dark ? "#818cf8" : "#6366f1"
    readonly property color backdrop: dark ? "#99000000" : "#66111827"
    readonly property color shadow: dark ? "#80000000" : "#26000000"

    // Accent: indigo.
    readonly property color accent: dark ? "#6366f1" : "#4f46e5"
    readonly property color accentHover: dark ? "#818cf8" : "#4338ca"
    readonly property color accentPressed: dark ? "#4f46e5" : "#3730a3"
    readonly property color accentSubtle: dark ? "#2a2b4d" : "#eef2ff"
    readonly property color accentText: dark ? "#a5b4fc" : "#4338ca"

    // Tones.
    readonly property color danger: dark ? "#ef4444" : "#dc2626"
    readonly property color dangerHover: dark ? "#f87171" : "#b91c1c"
    readonly property color dangerSubtle: dark ? "#3b1d20" : "#fef2f2"
    readonly property color dangerText: dark ? "#fca5a5" : "#b91c1c"
    readonly property color warning: dark ? "#f59e0b" : "#d97706"
    readonly property color warningSubtle: dark ? "#3a2a12" : "#fffbeb"
    readonly property color warningText: dark ? "#fcd34d" : "#b45309"
    readonly property color success: dark ? "#22c55e" : "#16a34a"
    readonly property color successSubtle: dark ? "#15301f" : "#f0fdf4"
    readonly property color successText: dark ? "#86efac" : "#15803d"
    readonly property color away: dark ? "#facc15" : "#eab308"
    readonly property color favourite: dark ? "#facc15" : "#eab308"
    readonly property color info: dark ? "#3b82f6" : "#2563eb"
    readonly property color infoSubtle: dark ? "#172a46" : "#eff6ff"
    readonly property color infoText: dark ? "#93c5fd" : "#1d4ed8"
    readonly property color agent: info
    readonly property color orange: dark ? "#fb923c" : "#ea580c"
    readonly property color purple: dark ? "#c084fc" : "#9333ea"
    readonly property color pink: dark ? "#f472b6" : "#db2777"
    readonly property color codeText: pink
    readonly property color codeBackground: dark ? "#262a31" : "#f3f4f6"
    readonly property color link: accentText

    // Presence.
    readonly property color online: success
    readonly property color presenceAway: away
    readonly property color offline: dark ? "#6b7280" : "#9ca3af"
    readonly property color presenceAgent: info

    // Spacing.
    readonly property int space0: 0
    readonly property int spaceHalf: 2
    readonly property int space1: 4
    readonly property int space1_5: 6
    readonly property int space2: 8
    readonly property int space3: 12
    readonly property int space4: 16
    readonly property int space5: 20
    readonly property int space6: 24
    readonly property int space8: 32
    readonly property int space10: 40
    readonly property int space12: 48

    // Radii.
    readonly property int radiusSm: 4
    readonly property int radiusMd: 6
    readonly property int radiusLg: 8
    readonly property int radiusXl: 12
    readonly property int radius2xl: 16
    readonly property int radiusFull: 9999

    // Type. A missing family falls back to the system sans serif.
    readonly property string fontFamily: "Inter"
    readonly property string emojiFamily: "Noto Color Emoji"
    readonly property string iconFamily: "Material Icons"
    readonly property string monoFamily: "monospace"
    readonly property int fontXs: 11
    readonly property int fontSm: 12
    readonly property int fontBase: 14
    readonly property int fontMd: 15
    readonly property int fontLg: 16
    readonly property int fontXl: 18
    readonly property int font2xl: 20
    readonly property int font3xl: 24
    readonly property int font4xl: 30
    readonly property int weightRegular: Font.Normal
    readonly property int weightMedium: Font.Medium
    readonly property int weightSemiBold: Font.DemiBold
    readonly property int weightBold: Font.Bold
    readonly property real lineHeight: 1.4

    // Durations, milliseconds.
    readonly property int durationFast: 100
    readonly property int durationNormal: 150
    readonly property int durationSlow: 250
    readonly property int durationPulse: 1000
    readonly property int tooltipDelay: 500

    // Controls.
    readonly property int controlHeightSm: 28
    readonly property int controlHeight: 32
    readonly property int controlHeightLg: 40
    readonly property int iconXs: 14
    readonly property int iconSm: 16
    readonly property int iconMd: 20
    readonly property int iconLg: 24
    readonly property int iconXl: 32
    readonly property int borderWidth: 1
    readonly property int focusRingWidth: 2
    readonly property int avatarXs: 20
    readonly property int avatarSm: 24
    readonly property int avatarMd: 32
    readonly property int avatarLg: 36
    readonly property int avatarXl: 48
    readonly property int badgeHeight: 18
    readonly property int dotSm: 8
    readonly property int dotMd: 10
    readonly property int dotLg: 12
    readonly property real opacityDisabled: 0.45

    // Frame.
    readonly property int navRailWidth: 64
    readonly property int navButtonSize: 48
    readonly property int sidebarWidth: 256
    readonly property int dragStripHeight: 32
    readonly property int headerHeight: 48
    readonly property int recentMenuWidth: 256
    readonly property int searchMaxWidth: 576
    readonly property int keyHintMinWidth: 640
    readonly property int popoverWidth: 240
    readonly property int modalWidthSm: 384
    readonly property int modalWidthMd: 448
    readonly property int modalWidthLg: 512
    readonly property int modalWidthXl: 576
    readonly property real modalMaxHeight: 0.9
    readonly property int emptyPictureSize: 64
    readonly property int backdropBlur: 12
    // Stacking inside the window's overlay layer: dialogs above menus and cards.
    readonly property int zPopover: 10
    readonly property int zModal: 100

    // Area tokens (one section per area, kept in alphabetical order).

    // Admin: creation dialogs, status menu, settings.
    readonly property int choiceCardHeight: 56
    readonly property int twoLineFieldHeight: 60
    readonly property int dialogListMaxHeight: 192
    readonly property int tokenInputMinWidth: 120
    readonly property int switchWidth: 36
    readonly property int switchHeight: 20
    readonly property int settingTileSize: 32
    readonly property int profileAvatarSize: 64
    readonly property int timeFieldWidth: 72
    readonly property int statusMenuWidth: 256
    readonly property int choiceListWidth: 200

    // Blocks (interactive message blocks).
    readonly property int blockProgressHeight: 8
    readonly property int blockProgressMaxWidth: 320
    readonly property int blockFormWidth: 420
    readonly property int blockTextAreaHeight: 72

    // Content (message bodies and attachments).
    readonly property color codeBlockBackground: dark ? "#0b0d11" : "#1f2937"
    readonly property color codeBlockText: "#e5e7eb"
    readonly property color previewBackdrop: "#cc000000"
    readonly property int quoteBarWidth: 3
    readonly property int attachmentMaxHeight: 240
    readonly property int attachmentThumbSize: 40
    readonly property int previewBarHeight: 56

    // Channel view and messages.
    readonly property int attachmentMaxWidth: 320
    readonly property int channelMenuWidth: 224
    readonly property int channelPanelWidth: 320
    readonly property int channelPanelSlideDuration: 160
    readonly property int memberAvatarSize: 28
    readonly property int messageAvatarSize: 36
    readonly property color messageAvatarGround: dark ? "#4b5563" : "#9ca3af"
    readonly property int messageEntryDuration: 140
    readonly property int messageEntryRise: 3
    readonly property real messagePendingOpacity: 0.6
    readonly property int messageToolbarOverlap: 14
    readonly property int profileCardAvatarSize: 64
    readonly property int profileCardWidth: 256
    readonly property int reactionCellSize: 32
    readonly property int reactionPickerColumns: 8
    readonly property int reactionPickerMaxHeight: 192
    readonly property int reactionPickerWidth: 288
    readonly property int reactionPillHeight: 24
    readonly property int typingDotStagger: 150
    readonly property int typingLineHeight: 20

    // Sidebar.
    readonly property int sidebarIndent: 12
    readonly property int sidebarMenuWidth: 176
    readonly property int sidebarFilesHeight: 128
    readonly property int sidebarCacheBuffer: 320
    readonly property real sidebarDimmedOpacity: 0.6
    readonly property real sidebarHeadingLetterSpacing: 0.6
    readonly property color sidebarActivePreview: "#c7d2fe"

    // Sign-in and the window (the loading, sign-in and signed-in screens; the window's sizes).
    readonly property int windowWidth: 1200
    readonly property int windowHeight: 800
    readonly property int windowMinimumWidth: 800
    readonly property int windowMinimumHeight: 600
    readonly property int signInFieldWidth: 320
    readonly property int signInMarkSize: 64
    readonly property int signInMarkFont: 38
    readonly property int signInTitleFont: 28
    readonly property color signInMarkFrom: "#667eea"
    readonly property color signInMarkTo: "#764ba2"

    readonly property int searchPanelWidth: 672
    readonly property int searchPanelTop: 80
    readonly property int searchResultsMaxHeight: 320
    readonly property int searchFieldHeight: 56
    readonly property int searchRowHeight: 36
    readonly property int searchRowTallHeight: 48
    readonly property color searchBackdrop: dark ? "#66000000" : "#33111827"
    readonly property real searchHeadingLetterSpacing: 0.6
}

import QtQuick
import Calvex

// The icons blocks name, each in its own colour; "loader" spins.
Icon {
    id: glyph

    readonly property var tones: ({
        "check-circle": Theme.success,
        "loader": Theme.accent,
        "clock": Theme.warning,
        "x-circle": Theme.danger,
        "alert-triangle": Theme.orange,
        "circle": Theme.textDisabled
    })
    readonly property var glyphs: ({
        "alert-triangle": "warning",
        "alert-circle": "error",
        "user-plus": "person-add",
        "users": "people",
        "eye": "visibility",
        "tag": "hash",
        "message-square": "chat",
        "workflow": "kanban"
    })

    size: Theme.iconSm
    color: tones[name] !== undefined ? tones[name] : Theme.textSubtle
    text: Icons.glyph(glyphs[name] !== undefined ? glyphs[name] : name)

    RotationAnimator on rotation {
        running: glyph.name === "loader" && glyph.visible
        from: 0
        to: 360
        loops: Animation.Infinite
        duration: Theme.durationPulse
    }
}

/*
 * Restores a window's geometry from local storage and writes it back as the user changes it.
 * attach() parses the stored text, fits the rectangle onto a current screen and applies it, then
 * connects the window's signals. These only mark a change as pending and restart a timer; flush()
 * reads the window and stores the result when the timer fires, the window goes or the application
 * quits.
 */
#include "WindowGeometry.h"

#include "client/storage/LocalStorage.h"
#include "client/storage/StorageKeys.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace calvex {

namespace {

// Moves settle into one write.
constexpr int kSaveDelayMs = 400;

} // namespace

WindowGeometry::WindowGeometry(LocalStorage &storage, QObject *parent)
    : QObject(parent), m_storage(storage), m_save(new QTimer(this))
{
    m_save->setSingleShot(true);
    m_save->setInterval(kSaveDelayMs);
    connect(m_save, &QTimer::timeout, this, &WindowGeometry::flush);
}

WindowGeometry::~WindowGeometry()
{
    // Writes a change still waiting for the timer, so the storage must outlive this object.
    flush();
}

void WindowGeometry::attach(QWindow *window)
{
    m_window = window;
    if (!window)
        return;
    // With nothing stored, parse() gets an empty string and returns no state, so the window keeps
    // its own geometry.
    if (const auto stored = parse(m_storage.getItem(keys::windowGeometry).value_or(QString()))) {
        QList<QRect> areas;
        for (const QScreen *screen : QGuiApplication::screens())
            areas << screen->availableGeometry();
        m_state = *stored;
        m_state.normal = fitted(stored->normal, areas, window->minimumSize());
        window->setGeometry(m_state.normal);
        // As a state rather than a visibility: a window not shown yet opens maximised when it is
        // shown, instead of being shown here.
        if (m_state.maximized)
            window->setWindowStates(Qt::WindowMaximized);
    } else {
        m_state.normal = window->geometry();
    }
    // Connected after the restore, so signals emitted by setGeometry() itself schedule no save.
    // visibilityChanged has a different signature and cannot share the list.
    for (auto signal :
         {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, this, &WindowGeometry::changed);
    connect(window, &QWindow::visibilityChanged, this, &WindowGeometry::changed);
    connect(window, &QObject::destroyed, this, &WindowGeometry::flush);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowGeometry::flush);
}

void WindowGeometry::changed()
{
    // Read once things settle: while maximising, the size changes before the state does.
    m_pending = true;
    // Restarts a running timer: moves at 0, 100 and 300 ms lead to one write at about 700 ms.
    m_save->start();
}

void WindowGeometry::flush()
{
    m_save->stop();
    if (!m_pending)
        return;
    m_pending = false;
    // Once the window is gone, the state as last recorded is written.
    if (m_window) {
        switch (m_window->visibility()) {
        case QWindow::Maximized:
            // The normal geometry is left alone here, as the window's current one is the maximised
            // size.
            m_state.maximized = true;
            break;
        case QWindow::Windowed:
            m_state.maximized = false;
            m_state.normal = m_window->geometry();
            break;
        default:
            // Hidden, minimised or full screen: what to come back to stays as it was.
            return;
        }
    }
    m_storage.setItem(keys::windowGeometry, serialise(m_state));
}

std::optional<WindowGeometry::State> WindowGeometry::parse(const QString &text)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue x = object.value(QLatin1String("x")), y = object.value(QLatin1String("y")),
                     width = object.value(QLatin1String("width")),
                     height = object.value(QLatin1String("height"));
    if (!x.isDouble() || !y.isDouble() || !width.isDouble() || !height.isDouble())
        return std::nullopt;
    // toInt() gives 0 for a number that is not a whole int, so a width of 800.5 is rejected below,
    // while such an x becomes 0.
    const QRect rect(x.toInt(), y.toInt(), width.toInt(), height.toInt());
    if (rect.width() <= 0 || rect.height() <= 0)
        return std::nullopt;
    return State{rect, object.value(QLatin1String("maximized")).toBool()};
}

QString WindowGeometry::serialise(const State &state)
{
    const QJsonObject object{{QStringLiteral("x"), state.normal.x()},
                             {QStringLiteral("y"), state.normal.y()},
                             {QStringLiteral("width"), state.normal.width()},
                             {QStringLiteral("height"), state.normal.height()},
                             {QStringLiteral("maximized"), state.maximized}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QRect WindowGeometry::fitted(const QRect &wanted, const QList<QRect> &available, const QSize &minimum)
{
    if (available.isEmpty())
        return wanted;
    QRect area = available.constFirst();
    for (const QRect &candidate : available) {
        if (candidate.contains(wanted.center())) {
            area = candidate;
            break;
        }
    }
    // The screen bound comes last so that it wins over the minimum. It also keeps each upper limit
    // below from falling under its lower one, which std::clamp requires.
    QSize size = wanted.size().expandedTo(minimum).boundedTo(area.size());
    QRect rect(wanted.topLeft(), size);
    // QRect::right() is left + width - 1, hence the + 1. On a single 1920x1080 area at 0,0, an
    // 800x600 window stored at 2500,100 gets the limit 1919 - 800 + 1 = 1120 and lands at
    // 1120,100.
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() - size.width() + 1));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() - size.height() + 1));
    return rect;
}

} // namespace calvex

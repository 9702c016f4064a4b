#include "app/PlainSettingsWindow.h"

#include "platform/UserDefaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Saves the frame as "x y width height" whenever the window is hidden, moved or resized.
class FrameSaver final : public QObject {
public:
    FrameSaver(QWidget* window, UserDefaults& defaults)
        : QObject(window)
        , m_window(window)
        , m_defaults(defaults)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            if (m_window->isVisible() || event->type() == QEvent::Hide) {
                QRect f = m_window->geometry();
                m_defaults.setString(SettingsController::frameKey,
                    QStringLiteral("%1 %2 %3 %4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height()).toStdString());
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    UserDefaults& m_defaults;
};

} // namespace

PlainSettingsWindow::PlainSettingsWindow(UserDefaults& defaults)
    : m_defaults(defaults)
{
}

PlainSettingsWindow::~PlainSettingsWindow()
{
    delete m_window.data();
}

void PlainSettingsWindow::makeWindow()
{
    if (m_window)
        return;
    m_window = new QWidget();
    m_window->setWindowTitle(QStringLiteral("tarnlight"));
    m_window->resize(720, 560);
    m_window->installEventFilter(new FrameSaver(m_window, m_defaults));
}

bool PlainSettingsWindow::windowVisible() const
{
    return m_window && m_window->isVisible();
}

QRect PlainSettingsWindow::windowFrame() const
{
    return m_window ? m_window->geometry() : QRect();
}

void PlainSettingsWindow::setWindowFrame(const QRect& frame)
{
    if (m_window)
        m_window->setGeometry(frame);
}

void PlainSettingsWindow::centerWindow()
{
    if (!m_window)
        return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        QRect frame = m_window->geometry();
        frame.moveCenter(area.center());
        m_window->setGeometry(frame);
    }
}

void PlainSettingsWindow::bringToFront()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

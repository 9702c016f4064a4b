#include "app/MenuBarController.h"

#include "app/UpdateChecker.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/IslandController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

MenuBarController::Environment MenuBarController::Environment::standard()
{
    Environment env;
    env.defaults = &UserDefaults::standard();
    env.center = &NotificationCenter::defaultCenter();
    env.checkUpdates = [] { UpdateChecker::shared().check(true, true); };
    env.updateSourceSet = [] { return UpdateChecker::shared().hasSource(); };
    env.quit = [] { QCoreApplication::quit(); };
    return env;
}

MenuBarController::MenuBarController(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
}

MenuBarController::~MenuBarController()
{
    if (m_env.center)
        m_env.center->removeObservers(this);
    delete m_menu;
}

void MenuBarController::install(std::function<void()> showSettings, std::function<void()> showAbout)
{
    m_showSettings = std::move(showSettings);
    m_showAbout = std::move(showAbout);
    if (m_item)
        return;
    m_item = new QSystemTrayIcon(this);
    applyIcon();
    m_menu = new QMenu();
    connect(m_menu, &QMenu::aboutToShow, this, &MenuBarController::menuNeedsUpdate);
    menuNeedsUpdate();
    m_item->setContextMenu(m_menu);
    // A left click opens the same menu, as a menu-bar item does.
    connect(m_item, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_menu)
            m_menu->popup(m_item->geometry().isValid() ? m_item->geometry().bottomLeft() : QCursor::pos());
    });
    // Shown whether or not a tray runs yet: at login the panel's tray often starts after us, and Qt
    // docks a shown item as soon as a tray announces itself. Left hidden, it would never appear.
    m_item->show();

    // The tooltip follows a change of language.
    if (m_env.center && !m_observing) {
        m_observing = true;
        QPointer<MenuBarController> self(this);
        m_env.center->addObserver(Prefs::didChange, this, [self](const Notification&) {
            if (self)
                self->applyIcon();
        });
    }
}

const std::vector<int>& MenuBarController::iconSizes()
{
    // What StatusNotifier hosts and XEmbed trays ask for: 16, 22, 24, 32 and 48 pixels, and the same
    // at scale 2. A host given the exact size draws it as it is; any other size it scales, blurred.
    static const std::vector<int> sizes { 16, 22, 24, 32, 44, 48, 64, 96 };
    return sizes;
}

QIcon MenuBarController::trayIcon()
{
    // The application's own icon: its dark plate stands out on a light panel, its orange card and white
    // lines on a dark one. Drawn from the vector at each size rather than scaled from one picture, so
    // the small sizes stay sharp.
    QIcon icon;
    QSvgRenderer drawing(QStringLiteral(":/icons/tarnlight.svg"));
    if (!drawing.isValid())
        return icon;
    for (int size : iconSizes()) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing.render(&painter, QRectF(0, 0, size, size));
        // The plate is nearly as dark as a dark panel, so its edge would vanish there and leave only the
        // orange card: a light line just inside the plate's edge (the plate is the drawing's square inset
        // by 8 of its 256 units, with corners of 54) keeps the icon's shape on every panel.
        const double unit = size / 256.0;
        const QRectF plate(8 * unit, 8 * unit, 240 * unit, 240 * unit);
        painter.setPen(QPen(QColor(255, 255, 255, 120), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 54 * unit - 0.5, 54 * unit - 0.5);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void MenuBarController::applyIcon()
{
    if (!m_item)
        return;
    if (m_item->icon().isNull())
        m_item->setIcon(trayIcon());
    m_accessibleName = L(QStringLiteral("灵动岛"));
    m_item->setToolTip(m_accessibleName);
    if (m_menu)
        m_menu->setAccessibleName(m_accessibleName);
}

void MenuBarController::menuNeedsUpdate()
{
    if (!m_menu)
        return;
    m_menu->clear();
    bool hidden = m_env.defaults->boolean(hiddenKey).value_or(false);
    auto add = [this](const QString& key, void (MenuBarController::*action)()) {
        QAction* item = m_menu->addAction(L(key));
        connect(item, &QAction::triggered, this, action);
    };
    add(hidden ? QStringLiteral("显示灵动岛") : QStringLiteral("隐藏灵动岛"), &MenuBarController::toggleIsland);
    add(QStringLiteral("设置…"), &MenuBarController::openSettings);
    add(QStringLiteral("关于 tarnlight"), &MenuBarController::openAbout);
    if (!m_env.updateSourceSet || m_env.updateSourceSet()) {
        add(QStringLiteral("检查更新"), &MenuBarController::checkUpdates);
    } else {
        // A check would ask nobody: the item says why instead of offering one.
        m_menu->addAction(L(QStringLiteral("没有设置更新源")))->setEnabled(false);
    }
    m_menu->addSeparator();
    add(QStringLiteral("退出"), &MenuBarController::quit);
    m_menu->setAccessibleName(m_accessibleName);
}

QStringList MenuBarController::titles() const
{
    QStringList out;
    if (!m_menu)
        return out;
    for (QAction* action : m_menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

void MenuBarController::toggleIsland()
{
    bool hidden = m_env.defaults->boolean(hiddenKey).value_or(false);
    if (island)
        island->setIslandHidden(!hidden);
    else
        m_env.defaults->setBool(hiddenKey, !hidden);
}

void MenuBarController::openSettings()
{
    if (m_showSettings)
        m_showSettings();
}

void MenuBarController::openAbout()
{
    if (m_showAbout)
        m_showAbout();
}

void MenuBarController::checkUpdates()
{
    if (m_env.checkUpdates)
        m_env.checkUpdates();
    openAbout();
}

void MenuBarController::quit()
{
    if (m_env.quit)
        m_env.quit();
}

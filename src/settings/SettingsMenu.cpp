#include "settings/SettingsMenu.h"

#include "foundation/L10n.h"
#include "settings/SettingsController.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPointer>
#include <QWidget>

namespace SettingsMenu {

void sendToFocus(const char* slot)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) < 0)
        return;
    QMetaObject::invokeMethod(focus, slot);
}

void make(QMenuBar* bar, SettingsController* target)
{
    QPointer<QWidget> window = bar->window();
    QPointer<SettingsController> controller = target;
    const auto add = [](QMenu* menu, const QString& key, const QKeySequence& shortcut, auto&& action) {
        QAction* item = menu->addAction(L(key));
        item->setShortcut(shortcut);
        QObject::connect(item, &QAction::triggered, item, action);
        return item;
    };

    // The application menu's own title is the product's name, never translated.
    QMenu* app = bar->addMenu(QStringLiteral("tarnlight"));
    app->setObjectName(QStringLiteral("applicationMenu"));
    add(app, QStringLiteral("关于 tarnlight"), QKeySequence(), [controller] {
        if (controller)
            controller->showAbout();
    });
    add(app, QStringLiteral("设置…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), [controller] {
        if (controller)
            controller->showSettings();
    });
    app->addSeparator();
    add(app, QStringLiteral("隐藏 tarnlight"), QKeySequence(Qt::CTRL | Qt::Key_H), [window] {
        if (window)
            window->hide();
    });
    app->addSeparator();
    add(app, QStringLiteral("退出 tarnlight"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] {
        // Through the event loop: the menu's own signal finishes first.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });

    QMenu* edit = bar->addMenu(L(QStringLiteral("编辑")));
    edit->setObjectName(QStringLiteral("editMenu"));
    add(edit, QStringLiteral("撤销"), QKeySequence(Qt::CTRL | Qt::Key_Z), [] { sendToFocus("undo"); });
    edit->addSeparator();
    add(edit, QStringLiteral("剪切"), QKeySequence(Qt::CTRL | Qt::Key_X), [] { sendToFocus("cut"); });
    add(edit, QStringLiteral("拷贝"), QKeySequence(Qt::CTRL | Qt::Key_C), [] { sendToFocus("copy"); });
    add(edit, QStringLiteral("粘贴"), QKeySequence(Qt::CTRL | Qt::Key_V), [] { sendToFocus("paste"); });
    add(edit, QStringLiteral("全选"), QKeySequence(Qt::CTRL | Qt::Key_A), [] { sendToFocus("selectAll"); });

    QMenu* windows = bar->addMenu(L(QStringLiteral("窗口")));
    windows->setObjectName(QStringLiteral("windowMenu"));
    add(windows, QStringLiteral("最小化"), QKeySequence(Qt::CTRL | Qt::Key_M), [window] {
        if (window)
            window->showMinimized();
    });
    // Closing only hides the window; the application never quits with its last window.
    add(windows, QStringLiteral("关闭"), QKeySequence(Qt::CTRL | Qt::Key_W), [window] {
        if (window)
            window->close();
    });
}

}

/*
 * Builds the mirror's settings page once and from then on only rewrites its controls from the
 * camera object. A change notification reaches the model, which counts it and calls refresh();
 * that reads the switch, the permission, the running state and the last error again. The switch
 * works the other way and calls enable() or disable() on the camera. The page keeps no camera
 * state of its own, so the camera must outlive it.
 */
#include "settings/MirrorSettingsPane.h"

#include "foundation/L10n.h"
#include "platform/CameraSource.h"
#include "platform/NotificationCenter.h"
#include "settings/CardRows.h"
#include "settings/SettingsModel.h"
#include "settings/StatusDotLine.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"
#include "widgets/mirror/MirrorCamera.h"

#include <QVBoxLayout>

// MARK: model

MirrorSettingsModel::MirrorSettingsModel(std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    // The count moves before the callback runs, so a callback that reads tick() sees the new
    // value. With an empty callback only the count moves.
    NotificationCenter::defaultCenter().addObserver(MirrorCamera::didChange, this, [this](const Notification&) {
        ++m_tick;
        if (m_changed)
            m_changed();
    });
}

// MARK: page

QString MirrorSettingsPane::permissionText(CameraPermission permission)
{
    switch (permission) {
    case CameraPermission::denied:
    case CameraPermission::restricted:
        return L(QStringLiteral("没有允许"));
    case CameraPermission::authorized:
        return L(QStringLiteral("已允许"));
    case CameraPermission::notDetermined:
        break;
    }
    // Reached for notDetermined, which breaks out of the switch, and for a value that matches no
    // case, so each path returns a text.
    return L(QStringLiteral("还没问过"));
}

MirrorSettingsPane::MirrorSettingsPane(SettingsModel& model, MirrorCamera& camera, QWidget* parent)
    : QWidget(parent)
    , m_camera(camera)
{
    setObjectName(QStringLiteral("mirrorSettingsPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // 1. Where the widget sits.
    column->addWidget(new WidgetPlacementCard(model, WidgetKind::mirror));

    // 2. The camera.
    auto* card = new SettingsCard({ L(QStringLiteral("摄像头")), QStringLiteral("camera.fill"),
        L(QStringLiteral("只在灵动岛展开、看得到镜子时才开摄像头（绿灯会亮）；灵动岛一开始收起就立刻关。画面只显示在屏幕上，不录、不存、不上传。")),
        nullptr });
    m_use = CardRows::toggle(QStringLiteral("使用镜子"), QStringLiteral("第一次打开时 macOS 会问一次摄像头权限。"),
        { [this] { return m_camera.file().enabled; },
            [this](bool on) {
                if (on)
                    m_camera.enable();
                else
                    m_camera.disable();
            } });
    card->addRow(m_use);
    card->addRow(new RowDivider);
    // Made with an empty value; its value label is kept so that refresh() can write the permission
    // into it.
    auto* permission
        = new RowLabeled(new KitLabel(L(QStringLiteral("权限")), TextStyle::body(), TextRole::primary), QString());
    m_permission = permission->valueLabel();
    card->addRow(permission);
    m_now = new StatusDotLine(QString(), true);
    card->addRow(CardRows::labeled(QStringLiteral("现在"), m_now));
    m_error = new StatusDotLine(QString(), false, nullptr, StatusDotLine::Lines::wrap);
    card->addRow(m_error);
    column->addWidget(card);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::mirror, nullptr, content, this));

    // The model comes after the controls because its callback runs refresh(), which uses m_use,
    // m_permission, m_now and m_error without a null check. The direct call below fills in the
    // first values, since no notification may have arrived yet.
    m_live = new MirrorSettingsModel([this] { refresh(); }, this);
    refresh();
}

QWidget* MirrorSettingsPane::make(SettingsModel& model)
{
    // Pages read the embedded flag from their parent when they are made; the page table parents the
    // page only afterwards, so it is made under a stand-in.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* pane = new MirrorSettingsPane(model, MirrorCamera::shared(), &staging);
    pane->setParent(nullptr);
    return pane;
}

void MirrorSettingsPane::refresh()
{
    m_use->toggle()->refresh();
    m_permission->setText(permissionText(m_camera.permission()));
    const bool running = m_camera.running();
    m_now->set(running ? L(QStringLiteral("摄像头开着")) : L(QStringLiteral("摄像头关着")), !running);
    const std::optional<QString>& error = m_camera.error();
    // Without an error the line is hidden and keeps its old text; a later error replaces that text
    // in the same call that shows the line again.
    m_error->setVisible(error.has_value());
    if (error)
        m_error->set(*error, false);
}

#include "settings/IslandLookCard.h"

#include "foundation/IslandPrefs.h"
#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsModel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const char* const shapeKey = "island.shape";
const char* const materialKey = "island.background";
const QString classic = QStringLiteral("classic");

QString materialTitle(IslandPrefs::Background material)
{
    using Background = IslandPrefs::Background;
    switch (material) {
    case Background::classic:
        return L(QStringLiteral("跟随风格"));
    case Background::black:
        return L(QStringLiteral("纯黑"));
    case Background::blur:
        return L(QStringLiteral("毛玻璃"));
    case Background::liquid:
        return L(QStringLiteral("液态玻璃"));
    case Background::simulatedLiquid:
        return L(QStringLiteral("仿液态玻璃"));
    }
    return {};
}

QWidget* row(QWidget* title, QWidget* control)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return widget;
}

} // namespace

IslandLookCard::IslandLookCard(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    m_reset = new PillButton(L(QStringLiteral("恢复默认")), PillButton::Form::plain);
    connect(m_reset, &QAbstractButton::clicked, this, [this] { reset(); });
    auto* card = new SettingsCard({ L(QStringLiteral("外形和材质")), QStringLiteral("capsule.portrait"),
        L(QStringLiteral("「跟随风格」时材质由下面的「风格」决定；选了别的背景，就以它为准。macOS 26 "
                         "或更新版本支持原生液态玻璃，其他版本使用仿液态玻璃。")),
        m_reset });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    std::vector<PillPicker::Option> shapes;
    for (IslandPrefs::Shape shape : { IslandPrefs::Shape::classic, IslandPrefs::Shape::notch, IslandPrefs::Shape::capsule })
        shapes.push_back({ IslandPrefs::rawValue(shape), QString() });
    shapes[0].title = L(QStringLiteral("经典（默认）"));
    shapes[1].title = L(QStringLiteral("刘海"));
    shapes[2].title = L(QStringLiteral("胶囊"));
    m_shape = new PillPicker(std::move(shapes), QVariant(), [this](const QVariant& value) { chooseShape(value.toString()); });
    m_shape->setObjectName(QStringLiteral("shapePicker"));
    card->addRow(row(new RowText(L(QStringLiteral("外形")), std::nullopt), m_shape));
    card->addRow(new RowDivider);

    m_material = new QComboBox;
    m_material->setObjectName(QStringLiteral("materialMenu"));
    m_material->setAccessibleName(L(QStringLiteral("背景")));
    m_material->setMaximumWidth(225);
    for (IslandPrefs::Background material : IslandPrefs::allBackgrounds)
        m_material->addItem(materialTitle(material), IslandPrefs::rawValue(material));
    // Only a choice of the user's writes; filling the menu from the key goes under a signal blocker.
    connect(m_material, &QComboBox::activated, this,
        [this](int index) { chooseMaterial(m_material->itemData(index).toString()); });
    card->addRow(row(new RowText(L(QStringLiteral("背景")), std::nullopt), m_material));

    // Another card (a style choice) may write the material; the menu follows the key.
    connect(&m_model.defaults(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(shapeKey) || key == QLatin1String(materialKey))
            follow();
    });
    follow();
}

std::optional<QString> IslandLookCard::stored(const char* key) const
{
    const UserDefaults& d = m_model.defaults();
    if (!d.contains(key))
        return classic;
    if (std::optional<std::string> text = d.string(key))
        return QString::fromStdString(*text);
    return std::nullopt;
}

void IslandLookCard::follow()
{
    std::optional<QString> shape = stored(shapeKey);
    m_shape->setSelection(shape ? QVariant(*shape) : QVariant());
    std::optional<QString> material = stored(materialKey);
    {
        const QSignalBlocker blocker(m_material);
        m_material->setCurrentIndex(material ? m_material->findData(*material) : -1);
    }
    m_reset->setEnabled(resetEnabled());
}

bool IslandLookCard::resetEnabled() const
{
    return stored(shapeKey) != classic || stored(materialKey) != classic;
}

void IslandLookCard::chooseShape(const QString& shape)
{
    m_model.defaults().setString(shapeKey, shape.toStdString());
    m_model.refreshLivePreview(IslandPreviewState::collapsed);
}

void IslandLookCard::chooseMaterial(const QString& material)
{
    m_model.defaults().setString(materialKey, material.toStdString());
    m_model.refreshLivePreview(IslandPreviewState::expanded);
}

void IslandLookCard::reset()
{
    m_model.defaults().setString(shapeKey, classic.toStdString());
    m_model.defaults().setString(materialKey, classic.toStdString());
    m_model.refreshLivePreview(std::nullopt);
}

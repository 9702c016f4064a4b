#include "settings/SettingsRail.h"

#include "cat/CatPreview.h"
#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/SystemFont.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsPages.h"
#include "settings/SettingsTabButton.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/KitLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QFont nameFont()
{
    return systemFont(11, FontWeight::bold);
}

} // namespace

SettingsRail::SettingsRail(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("settingsRail"));
    setFixedWidth(railWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 40, 0, 0);
    column->setSpacing(4);

    // The cat at 34 points in a 56 × 38 frame.
    auto* frame = new QWidget();
    frame->setFixedSize(56, 38);
    auto* cat = new CatPreview(model.catFace(), 34, frame);
    cat->move((56 - cat->width()) / 2, (38 - cat->height()) / 2);
    m_cat = cat;
    column->addWidget(frame, 0, Qt::AlignHCenter);

    // The product's name is painted by the rail in the scheme of the moment; this keeps its place.
    m_name = new QWidget();
    m_name->setObjectName(QStringLiteral("productName"));
    m_name->setFixedSize(railWidth, QFontMetrics(nameFont()).height() + 14);
    column->addWidget(m_name, 0, Qt::AlignHCenter);

    for (SettingsTab tab : SettingsTabs::allCases) {
        auto* button = new SettingsTabButton(SettingsTabs::rawValue(tab), SettingsTabs::railSymbol(tab), SettingsTabs::railTitle(tab));
        connect(button, &QAbstractButton::clicked, this, [this, tab] {
            // The shown tab keeps its page; the sound has played already.
            if (m_model.tab() == tab)
                return;
            m_model.setPane(SettingsTabs::firstPage(tab));
        });
        m_buttons.push_back(button);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    column->addSpacing(8);

    connect(&m_model, &SettingsModel::paneChanged, this, [this] { follow(); });
    connect(&m_model, &SettingsModel::catFaceChanged, this, [this] { followCat(); });
    follow();
    followCat();
}

void SettingsRail::follow()
{
    const SettingsTab shown = m_model.tab();
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setSelected(SettingsTabs::allCases[i] == shown);
}

void SettingsRail::followCat()
{
    if (auto* cat = static_cast<CatPreview*>(m_cat))
        cat->setState(m_model.catFace());
    if (m_cat)
        m_cat->parentWidget()->setToolTip(CatStates::title(m_model.catFace()));
}

void SettingsRail::retitle()
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setTitle(SettingsTabs::railTitle(SettingsTabs::allCases[i]));
}

void SettingsRail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool dark = settingsContext(this).dark();
    p.fillRect(rect(), dark ? QColor::fromRgbF(0, 0, 0, 0.22f) : QColor::fromRgbF(1, 1, 1, 0.42f));
    // Noto Sans has no rounded design; the plain bold face stands in.
    p.setFont(nameFont());
    p.setPen(Foreground::secondary(settingsContext(this).scheme));
    const QRect name = m_name->geometry();
    p.drawText(QRect(name.x(), name.y(), name.width(), name.height() - 14), Qt::AlignHCenter | Qt::AlignTop,
        QStringLiteral("tarnlight"));
    // The trailing hairline, half a point wide.
    p.fillRect(QRectF(width() - 0.5, 0, 0.5, height()), LightUI::hairline());
}

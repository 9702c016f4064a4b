#include "settings/kit/CatTip.h"

#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"

#include <QHBoxLayout>

namespace {

CatPreviewFactory& factory()
{
    static CatPreviewFactory f;
    return f;
}

constexpr double catHeight = 34;

} // namespace

void setCatPreviewFactory(CatPreviewFactory f)
{
    factory() = std::move(f);
}

CatTip::CatTip(const QString& text, CatState state, std::optional<Action> action, QWidget* parent)
    : CardSurface({ 14, false, Brand::orange() }, parent)
    , m_state(state)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    m_catFrame = new QWidget;
    m_catFrame->setFixedSize(48, 36);
    row->addWidget(m_catFrame, 0, Qt::AlignVCenter);
    m_text = new KitLabel(text, TextStyle::callout(), TextRole::secondary, KitLabel::Lines::wrap);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    if (action) {
        m_button = new PillButton(action->title, PillButton::Form::plain);
        connect(m_button, &QAbstractButton::clicked, this, [run = action->run] {
            if (run)
                run();
        });
        row->addWidget(m_button, 0, Qt::AlignVCenter);
    }
    makeCat();
}

void CatTip::setState(CatState state)
{
    if (state == m_state)
        return;
    m_state = state;
    makeCat();
}

void CatTip::makeCat()
{
    delete m_cat;
    m_cat = nullptr;
    if (!factory())
        return;
    m_cat = factory()(m_state, catHeight);
    if (!m_cat)
        return;
    m_cat->setParent(m_catFrame);
    QSize s = m_cat->sizeHint().isValid() ? m_cat->sizeHint().boundedTo(m_catFrame->size()) : m_catFrame->size();
    m_cat->setGeometry((48 - s.width()) / 2, (36 - s.height()) / 2, s.width(), s.height());
    m_cat->show();
}

#include "settings/CardRows.h"

#include "foundation/L10n.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/Rows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace CardRows {

QWidget* labeled(QWidget* label, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

QWidget* labeled(const QString& titleKey, QWidget* control)
{
    auto* label = new KitLabel(L(titleKey), TextStyle::body(), TextRole::primary);
    // A short title stays whole; a slider with a long value text gives up its own width first.
    label->setMinimumWidth(label->sizeHint().width());
    return labeled(label, control);
}

RowToggle* toggle(const QString& titleKey, std::optional<QString> detailKey, BoolBinding binding)
{
    QString title = L(titleKey);
    std::optional<QString> detail;
    if (detailKey)
        detail = L(*detailKey);
    auto* row = new RowToggle(new RowText(title, detail), std::move(binding));
    row->toggle()->setAccessibleName(title);
    return row;
}

QComboBox* picker(const QString& labelKey, const std::vector<std::pair<QString, QString>>& items)
{
    auto* box = new QComboBox;
    box->setAccessibleName(L(labelKey));
    box->setFocusPolicy(Qt::StrongFocus);
    for (const auto& [title, raw] : items)
        box->addItem(L(title), raw);
    box->setCurrentIndex(-1);
    return box;
}

void select(QComboBox* picker, const QString& raw)
{
    QSignalBlocker blocker(picker);
    picker->setCurrentIndex(picker->findData(raw));
}

QWidget* spread(QWidget* leading, QWidget* trailing)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (leading)
        layout->addWidget(leading, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

}

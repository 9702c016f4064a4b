/*
 * Builds a list card with an add field, a scrolled area of rows and a clear button at the bottom.
 * Typed text leaves through one callback and a press of the clear button through another; no items
 * are stored here, so the owner places the rows and calls setClearShown itself. showListTitle can
 * be called again on the same label as its item changes.
 */
#include "settings/WidgetListCard.h"
#include "settings/kit/LayoutCheck.h"

#include "foundation/L10n.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace {

// Spaces and tabs only: a line break counts as content, as the store sees it.
bool spacesAndTabsOnly(const QString& text)
{
    // An empty text skips the loop and counts as blank, so the add button is off for an empty
    // field.
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

} // namespace

ListAddRow::ListAddRow(const QString& placeholder, std::function<void(const QString&)> addText, QWidget* parent)
    : QWidget(parent)
    , m_addText(std::move(addText))
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_field = new QLineEdit;
    m_field->setPlaceholderText(placeholder);
    line->addWidget(m_field, 1, Qt::AlignVCenter);
    m_add = new PillButton(L(QStringLiteral("添加")), PillButton::Form::prominent);
    line->addWidget(m_add, 0, Qt::AlignVCenter);
    connect(m_field, &QLineEdit::textChanged, this, [this] { draftChanged(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { add(); });
    connect(m_add, &QAbstractButton::clicked, this, [this] { add(); });
    // A new field has not emitted textChanged yet, so this first call is what disables the button.
    draftChanged();
}

void ListAddRow::add()
{
    // The draft is copied before clear() empties the field, and the callback comes last, so it
    // runs with the field already reset. Return gets here even while the button is disabled.
    QString draft = m_field->text();
    m_field->clear();
    m_addText(draft);
}

void ListAddRow::draftChanged()
{
    m_add->setEnabled(!spacesAndTabsOnly(m_field->text()));
}

WidgetListCard::WidgetListCard(Fields fields, const QString& placeholder, std::function<void(const QString&)> add,
    std::function<void()> clear, QWidget* parent)
    : SettingsCard(std::move(fields), parent)
{
    m_addRow = new ListAddRow(placeholder, std::move(add));
    addRow(m_addRow);
    m_rowList = new ScrolledRows(11);
    m_rowList->hide();
    addRow(m_rowList);
    m_clearDivider = new RowDivider;
    addRow(m_clearDivider);
    m_clear = new PillButton(L(QStringLiteral("清除已完成")), PillButton::Form::plain);
    connect(m_clear, &QAbstractButton::clicked, this, [clear = std::move(clear)] { clear(); });
    auto* clearLine = new QWidget;
    auto* line = new QHBoxLayout(clearLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(m_clear);
    line->addStretch(1);
    addRow(clearLine);
    // m_clearShown starts as true, so this call passes the early return in setClearShown and
    // really hides the divider and the line.
    setClearShown(false);
}

QWidget* WidgetListCard::rowArea() const
{
    return m_rowList;
}

void WidgetListCard::setClearShown(bool shown)
{
    if (shown == m_clearShown)
        return;
    m_clearShown = shown;
    m_clearDivider->setVisible(shown);
    // The button's parent is the line widget made in the constructor, so the whole row is hidden,
    // not just the button.
    m_clear->parentWidget()->setVisible(shown);
}

void showListTitle(KitLabel* label, const QString& title, bool done)
{
    label->setTextFormat(Qt::PlainText);
    // A title the user typed keeps to its one line and is cut at its end; the tooltip holds it whole.
    label->setProperty(LayoutCheck::mayElide, true);
    if (label->text() != title) {
        label->setText(title);
        label->setToolTip(title);
    }
    QFont font = label->font();
    if (font.strikeOut() != done) {
        font.setStrikeOut(done);
        label->setFont(font);
    }
    label->setRole(done ? TextRole::secondary : TextRole::primary);
}

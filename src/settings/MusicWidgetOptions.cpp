/*
 * Builds the row and keeps its label in step with the music settings. Each revisionChanged runs
 * showCurrent(), which asks MusicSettings for the line anew, so the song is held nowhere here but
 * in the label's text and tooltip. The button only switches the settings model's page.
 */
#include "settings/MusicWidgetOptions.h"

#include "foundation/L10n.h"
#include "settings/MusicSettings.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"

#include <QHBoxLayout>

MusicWidgetOptions::MusicWidgetOptions(SettingsModel& model, MusicSettings& music, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_music(music)
{
    setObjectName(QStringLiteral("musicWidgetOptions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Song titles come from outside: plain text, one line, cut at its end.
    m_line = new KitLabel(QString(), TextStyle::caption(), TextRole::secondary);
    row->addWidget(m_line, 1, Qt::AlignVCenter);
    m_button = new PillButton(L(QStringLiteral("播放器设置…")), PillButton::Form::plain);
    // The model's page setter runs its page-change handling with the page shown before.
    connect(m_button, &QAbstractButton::clicked, this, [this] { m_model.setPane(SettingsPane::music); });
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    connect(&m_music, &MusicSettings::revisionChanged, this, [this] { showCurrent(); });
    // The signal reports later changes only, so the first text has to be set here.
    showCurrent();
}

QWidget* MusicWidgetOptions::make(SettingsModel& model)
{
    // Made without a parent: the caller has to place it in a widget tree or delete it.
    return new MusicWidgetOptions(model, MusicSettings::shared());
}

void MusicWidgetOptions::showCurrent()
{
    QString line = m_music.optionsLine();
    m_line->setText(line);
    m_line->setToolTip(line);
}

#pragma once

#include "foundation/UpdateStatus.h"
#include "settings/kit/TabScroll.h"

#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

class BrandSwitch;
class CatPreview;
class KitLabel;
class PillButton;
class PrivacySheet;
class QComboBox;
class SettingsCard;
class SettingsModel;
class UpdateSource;

// A text cut to a few lines, the last one ending in an ellipsis when more would follow. Line feeds
// in the text break lines as written.
class LineClampLabel : public QWidget {
public:
    LineClampLabel(const QFont& font, int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // The lines drawn at the current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList linesFor(int width) const;

    QString m_text;
    int m_maxLines;
};

// The General page: the interface language, opening at login, what and where the program is, the
// update check and the privacy summary. Every control calls the settings model or the update source;
// the page keeps nothing of its own but whether the privacy notice is open. One column at every width.
class GeneralPane : public WideContent {
public:
    GeneralPane(SettingsModel& model, UpdateSource& updates, QWidget* parent = nullptr);
    ~GeneralPane() override;

    void setWide(bool) override { }

    // The one line under the update card's title for a status.
    static QString updateLine(const UpdateStatus& status, const std::optional<QString>& skipped);
    QString updateLine() const;
    // "short (build)", with "1.0" and "1" standing in for an empty part.
    static QString versionText(const QString& shortVersion, const QString& build);
    // The version compiled into the program, as the about card shows it.
    QString versionText() const;
    // A path with a leading home folder written "~"; only a whole leading folder counts.
    static QString abbreviateHome(const QString& path, const QString& home);
    // The folder holding the program's install tree, and the data folder, both abbreviated.
    static QString projectFolder();
    static QString dataFolder();

    bool showPrivacy() const { return m_showPrivacy; }
    // Opens or closes the privacy notice.
    void setShowPrivacy(bool show);

    // The page's parts, for tests.
    const std::vector<SettingsCard*>& cards() const { return m_cards; }
    QComboBox* languagePicker() const { return m_language; }
    BrandSwitch* loginSwitch() const { return m_login; }
    KitLabel* loginMessage() const { return m_loginMessage; }
    QWidget* aboutIcon() const { return m_icon; }
    KitLabel* versionLabel() const { return m_version; }
    CatPreview* cat() const { return m_cat; }
    KitLabel* projectLabel() const { return m_project; }
    KitLabel* dataLabel() const { return m_data; }
    KitLabel* updateLabel() const { return m_updateLine; }
    LineClampLabel* notesLabel() const { return m_notes; }
    PillButton* checkButton() const { return m_check; }
    PillButton* downloadButton() const { return m_download; }
    PillButton* skipButton() const { return m_skip; }
    PillButton* noticeButton() const { return m_notice; }
    PrivacySheet* privacySheet() const;

private:
    SettingsCard* languageCard();
    SettingsCard* loginCard();
    SettingsCard* aboutCard();
    SettingsCard* updateCard();
    SettingsCard* privacyCard();
    void followLanguage();
    void followLogin();
    void followUpdates();

    SettingsModel& m_model;
    UpdateSource& m_updates;
    bool m_showPrivacy = false;
    std::vector<SettingsCard*> m_cards;
    QComboBox* m_language = nullptr;
    BrandSwitch* m_login = nullptr;
    KitLabel* m_loginMessage = nullptr;
    QWidget* m_icon = nullptr;
    KitLabel* m_version = nullptr;
    CatPreview* m_cat = nullptr;
    KitLabel* m_project = nullptr;
    KitLabel* m_data = nullptr;
    KitLabel* m_updateLine = nullptr;
    LineClampLabel* m_notes = nullptr;
    PillButton* m_check = nullptr;
    PillButton* m_download = nullptr;
    PillButton* m_skip = nullptr;
    PillButton* m_notice = nullptr;
    QPointer<PrivacySheet> m_sheet;
};

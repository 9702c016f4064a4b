#pragma once

#include "settings/kit/BrandSwitch.h"

#include <QDialog>
#include <QString>

class PillButton;
class QPlainTextEdit;

// The privacy notice, in the interface language of the moment.
namespace PrivacyCopy {
// The whole notice: its lines joined by line feeds, no line feed at the end.
QString body();
// The privacy card's one-paragraph summary.
QString summary();
// What the update check asks, worded once for the update card's footer and the notice.
QString updateCheck();
}

// The full privacy notice over the settings window: a fixed header with the title and a close button,
// and the notice below it as selectable plain text that scrolls. Closing it, by the button or by
// Escape, clears the presenting page's flag; the page then closes the sheet.
class PrivacySheet : public QDialog {
public:
    static constexpr int sheetWidth = 520;
    static constexpr int sheetHeight = 420;

    PrivacySheet(BoolBinding isPresented, QWidget* parent);

    PillButton* closeButton() const { return m_close; }
    QWidget* header() const { return m_header; }
    QPlainTextEdit* notice() const { return m_notice; }

    void reject() override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    BoolBinding m_isPresented;
    QWidget* m_header;
    PillButton* m_close;
    QPlainTextEdit* m_notice;
};

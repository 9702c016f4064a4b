#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

class KitLabel;
class PillButton;
class PillPicker;
class SettingsModel;
class SymbolView;
class ValueSlider;
struct BackgroundConfig;
enum class BackgroundKind;

// The backdrop's thumbnail: a black rounded plate, the picture aspect-filled over it at the backdrop's
// strength, or the kind's symbol while there is no picture.
class BackgroundThumb : public QWidget {
public:
    static constexpr int thumbWidth = 120;
    static constexpr int thumbHeight = 48;
    static constexpr double radius = 9;

    explicit BackgroundThumb(QWidget* parent = nullptr);
    void present(const std::optional<QImage>& image, double strength, BackgroundKind kind);
    // The symbol shown while there is no picture, or nothing.
    SymbolView* symbol() const;
    double strength() const { return m_strength; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QImage> m_image;
    double m_strength = 1;
    SymbolView* m_photo;
    SymbolView* m_film;
};

// The third card of the "look" section: the picture or film behind the open island, its strength and
// blur, and a button that holds the island open to see it. The card shows the model's copy of the
// backdrop and hands every change to the model's background operations.
class BackgroundCard : public QWidget {
public:
    explicit BackgroundCard(SettingsModel& model, QWidget* parent = nullptr);

    // The name shown for the kind's file: the name it had when chosen, else the stored name; nothing for
    // none or when the kind has no file.
    static std::optional<QString> fileName(const BackgroundConfig& background, BackgroundKind kind);
    // The value texts of the two sliders.
    static QString strengthText(double strength);
    static QString blurText(double blur);
    // A chosen file's name as one line of plain text: line breaks and other control characters become
    // spaces, and the directional overrides that could make the name read differently are dropped.
    static QString displayName(const QString& name);
    // The footer, naming the real "background" folder of the data folder (the home folder as "~").
    static QString footer();

    PillPicker* kindPicker() const { return m_kind; }
    QWidget* details() const { return m_details; }
    BackgroundThumb* thumb() const { return m_thumb; }
    KitLabel* nameLabel() const { return m_name; }
    KitLabel* hintLabel() const { return m_hint; }
    PillButton* chooseButton() const { return m_choose; }
    KitLabel* errorLabel() const { return m_error; }
    KitLabel* messageLabel() const { return m_message; }
    ValueSlider* strengthSlider() const { return m_strength; }
    ValueSlider* blurSlider() const { return m_blur; }
    PillButton* previewButton() const { return m_preview; }
    KitLabel* footerLabel() const;

private:
    void follow();

    SettingsModel& m_model;
    class SettingsCard* m_card;
    PillPicker* m_kind;
    QWidget* m_details;
    BackgroundThumb* m_thumb;
    KitLabel* m_name;
    KitLabel* m_hint;
    PillButton* m_choose;
    KitLabel* m_error;
    KitLabel* m_message;
    ValueSlider* m_strength;
    ValueSlider* m_blur;
    PillButton* m_preview;
};

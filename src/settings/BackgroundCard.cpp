#include "settings/BackgroundCard.h"

#include "foundation/BackgroundConfig.h"
#include "foundation/BackgroundFiles.h"
#include "foundation/L10n.h"
#include "records/SessionPaths.h"
#include "settings/PreviewLook.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/ValueSlider.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The macOS folder the footer's text names in every language; the card puts the real one in its place.
const QString namedFolder = QStringLiteral("~/Library/Application Support/Brightmoor/background/");

const QColor& systemOrange()
{
    static const QColor orange = QColor::fromRgbF(1.0f, 0.584f, 0.0f);
    return orange;
}

// A one-line name that keeps both its start and its extension when narrow.
class MiddleCutLabel : public KitLabel {
public:
    MiddleCutLabel()
        : KitLabel(QString(), TextStyle::body(), TextRole::primary)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(color());
        QRect r = contentsRect();
        painter.drawText(r, int(alignment()), QFontMetricsF(font()).elidedText(text(), Qt::ElideMiddle, r.width()));
    }
};

QString kindTitle(BackgroundKind kind)
{
    switch (kind) {
    case BackgroundKind::none:
        return L(QStringLiteral("无"));
    case BackgroundKind::image:
        return L(QStringLiteral("图片"));
    case BackgroundKind::video:
        return L(QStringLiteral("视频"));
    }
    return {};
}

QString hint(BackgroundKind kind)
{
    return kind == BackgroundKind::video ? L(QStringLiteral("MP4 / MOV，静音循环"))
                                         : QStringLiteral("PNG / JPG / HEIC / GIF");
}

QWidget* labelledRow(const QString& title, QWidget* content)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new KitLabel(title, TextStyle::body(), TextRole::primary), 0, Qt::AlignVCenter);
    layout->addWidget(content, 1);
    return row;
}

} // namespace

BackgroundThumb::BackgroundThumb(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(thumbWidth, thumbHeight);
    // The symbols stand on the black plate, so they take the dark scheme's colour in either scheme.
    auto symbol = [this](const char* name) {
        auto* view = new SymbolView(QString::fromLatin1(name), 17, 400, Foreground::secondary(ColorScheme::dark), this);
        view->setGeometry(rect());
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        return view;
    };
    m_photo = symbol("photo");
    m_film = symbol("film");
    m_film->hide();
}

void BackgroundThumb::present(const std::optional<QImage>& image, double strength, BackgroundKind kind)
{
    m_image = image && !image->isNull() ? image : std::nullopt;
    m_strength = strength;
    m_photo->setVisible(!m_image && kind != BackgroundKind::video);
    m_film->setVisible(!m_image && kind == BackgroundKind::video);
    update();
}

SymbolView* BackgroundThumb::symbol() const
{
    return m_photo->isVisibleTo(this) ? m_photo : m_film->isVisibleTo(this) ? m_film : nullptr;
}

void BackgroundThumb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    const QPainterPath plate = PreviewDrawing::continuousPath(frame, radius, radius, radius, radius);
    painter.fillPath(plate, Qt::black);
    if (!m_image)
        return;
    // Aspect fill: the picture covers the frame and its overhang is clipped.
    QSizeF size = m_image->deviceIndependentSize();
    if (size.isEmpty())
        return;
    double scale = std::max(frame.width() / size.width(), frame.height() / size.height());
    QRectF target(QPointF(), size * scale);
    target.moveCenter(frame.center());
    painter.setClipPath(plate);
    painter.setOpacity(std::clamp(m_strength, 0.0, 1.0));
    painter.drawImage(target, *m_image);
}

BackgroundCard::BackgroundCard(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    m_card = new SettingsCard({ L(QStringLiteral("灵动岛背景")), QStringLiteral("photo.on.rectangle.angled"), footer(), nullptr });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);

    // 1. The kind.
    std::vector<PillPicker::Option> kinds;
    for (BackgroundKind kind : BackgroundKinds::allCases)
        kinds.push_back({ BackgroundKinds::rawValue(kind), kindTitle(kind) });
    m_kind = new PillPicker(std::move(kinds), QVariant(), [this](const QVariant& value) {
        if (std::optional<BackgroundKind> kind = BackgroundKinds::fromRawValue(value.toString()))
            m_model.setBackgroundKind(*kind);
    });
    auto* kindRow = new QWidget;
    auto* kindLayout = new QHBoxLayout(kindRow);
    kindLayout->setContentsMargins(0, 0, 0, 0);
    kindLayout->addWidget(new KitLabel(L(QStringLiteral("背景")), TextStyle::body(), TextRole::primary));
    kindLayout->addStretch(1);
    kindLayout->addWidget(m_kind);
    m_card->addRow(kindRow);

    // 2. Everything else, only while a kind is chosen.
    m_details = new QWidget;
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(11);
    details->addWidget(new RowDivider);

    auto* fileRow = new QWidget;
    auto* fileLayout = new QHBoxLayout(fileRow);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(12);
    m_thumb = new BackgroundThumb;
    fileLayout->addWidget(m_thumb, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = new MiddleCutLabel;
    m_hint = new KitLabel(QString(), TextStyle::caption(), TextRole::secondary);
    names->addWidget(m_name);
    names->addWidget(m_hint);
    fileLayout->addLayout(names, 1);
    m_choose = new PillButton(QString(), PillButton::Form::plain);
    connect(m_choose, &QAbstractButton::clicked, this, [this] { m_model.chooseBackgroundFile(m_model.background().kind); });
    fileLayout->addWidget(m_choose, 0, Qt::AlignVCenter);
    details->addWidget(fileRow);

    m_error = new KitLabel(QString(), TextStyle::callout(), TextRole::fixed, KitLabel::Lines::wrap);
    m_error->setRole(TextRole::fixed, systemOrange());
    details->addWidget(m_error);
    m_message = new KitLabel(QString(), TextStyle::callout(), TextRole::fixed, KitLabel::Lines::wrap);
    m_message->setRole(TextRole::fixed, systemOrange());
    details->addWidget(m_message);

    const BackgroundConfig& b = m_model.background();
    m_strength = new ValueSlider({ b.strength, { 0.1, 1 }, 0.05, strengthText(b.strength),
        [this](double v) { m_model.setBackgroundStrength(v); }, {}, std::nullopt });
    m_strength->setObjectName(QStringLiteral("strengthSlider"));
    details->addWidget(labelledRow(L(QStringLiteral("背景浓度")), m_strength));
    m_blur = new ValueSlider(
        { b.blur, { 0, 20 }, 1.0, blurText(b.blur), [this](double v) { m_model.setBackgroundBlur(v); }, {}, std::nullopt });
    m_blur->setObjectName(QStringLiteral("blurSlider"));
    details->addWidget(labelledRow(L(QStringLiteral("模糊")), m_blur));

    auto* previewRow = new QHBoxLayout;
    previewRow->addStretch(1);
    m_preview = new PillButton(L(QStringLiteral("在灵动岛上预览")), PillButton::Form::prominent);
    connect(m_preview, &QAbstractButton::clicked, this, [this] { m_model.holdIslandOpen(4); });
    previewRow->addWidget(m_preview);
    details->addLayout(previewRow);
    m_card->addRow(m_details);

    // The signal shares its name with a private helper of the model.
    connect(&m_model, qOverload<>(&SettingsModel::backgroundChanged), this, [this] { follow(); });
    connect(&m_model, &SettingsModel::backgroundThumbChanged, this, [this] { follow(); });
    connect(&m_model, &SettingsModel::backgroundErrorChanged, this, [this] { follow(); });
    connect(&m_model, &SettingsModel::backgroundMessageChanged, this, [this] { follow(); });
    follow();
}

KitLabel* BackgroundCard::footerLabel() const
{
    return m_card->footer();
}

std::optional<QString> BackgroundCard::fileName(const BackgroundConfig& background, BackgroundKind kind)
{
    const std::optional<QString>* file = nullptr;
    const std::optional<QString>* name = nullptr;
    switch (kind) {
    case BackgroundKind::none:
        return std::nullopt;
    case BackgroundKind::image:
        file = &background.imageFile;
        name = &background.imageName;
        break;
    case BackgroundKind::video:
        file = &background.videoFile;
        name = &background.videoName;
        break;
    }
    if (!*file)
        return std::nullopt;
    return name->has_value() ? **name : **file;
}

QString BackgroundCard::strengthText(double strength)
{
    // std::round takes halves away from zero.
    return QString::number(static_cast<long long>(std::round(strength * 100))) + QLatin1Char('%');
}

QString BackgroundCard::blurText(double blur)
{
    return QString::number(static_cast<long long>(std::trunc(blur))) + QStringLiteral(" pt");
}

QString BackgroundCard::displayName(const QString& name)
{
    QString shown;
    shown.reserve(name.size());
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // Embeddings, overrides and isolates (U+202A–U+202E, U+2066–U+2069) could show "gpj.exe" as
        // "exe.jpg"; a plain right-to-left mark only sets a direction and stays.
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            continue;
        if (c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029)
            shown += QLatin1Char(' ');
        else
            shown += c;
    }
    return shown;
}

QString BackgroundCard::footer()
{
    QString folder = QDir::cleanPath(BackgroundFiles::folder());
    const QString home = QDir::cleanPath(QString::fromStdString(SessionPaths::home()));
    if (!home.isEmpty() && home != QLatin1String("/") && folder.startsWith(home + QLatin1Char('/')))
        folder = QLatin1Char('~') + folder.mid(home.size());
    QString text = L(QStringLiteral("背景只在灵动岛展开时显示，收起时还是纯黑。浓度越低文字越清楚。视频始终静音，收起、锁屏或"
                                    "屏幕睡眠时暂停。选的文件会复制到 ~/Library/Application Support/Brightmoor/"
                                    "background/，原文件移走或删掉都不影响。"));
    return text.replace(namedFolder, folder + QLatin1Char('/'));
}

void BackgroundCard::follow()
{
    const BackgroundConfig& b = m_model.background();
    const BackgroundKind kind = b.kind;
    m_kind->setSelection(BackgroundKinds::rawValue(kind));
    m_details->setVisible(kind != BackgroundKind::none);

    const std::optional<QString> name = fileName(b, kind);
    m_thumb->present(m_model.backgroundThumb(), b.strength, kind);
    m_name->setText(name ? displayName(*name) : L(QStringLiteral("还没选文件")));
    m_hint->setText(hint(kind));
    const QString choose = name ? L(QStringLiteral("换一个…")) : L(QStringLiteral("选择文件…"));
    m_choose->setText(choose);
    m_choose->setAccessibleName(choose);
    m_choose->updateGeometry();

    m_error->setText(m_model.backgroundError());
    m_error->setVisible(!m_model.backgroundError().isEmpty());
    m_message->setText(m_model.backgroundMessage());
    m_message->setVisible(!m_model.backgroundMessage().isEmpty());

    m_strength->setValue(b.strength);
    m_strength->setText(strengthText(b.strength));
    m_blur->setValue(b.blur);
    m_blur->setText(blurText(b.blur));
    m_preview->setEnabled(name.has_value());
}

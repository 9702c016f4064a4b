/*
 * Composes the privacy texts and shows the full notice in a modal dialog of fixed size. The notice
 * is put together once, while the sheet is constructed, and shares its update paragraph with the
 * summary functions' callers. Both ways of dismissing the sheet write false to the bound flag and
 * do not hide the dialog themselves, so the owner of that flag has to react to it.
 */
#include "settings/PrivacySheet.h"

#include "foundation/L10n.h"
#include "foundation/SystemFont.h"
#include "settings/GeneralPane.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QString PrivacyCopy::summary()
{
    return L(QStringLiteral(
        "屏幕录制只读终端窗口标题；自动化只用来跳回终端和控制已允许的音乐 App；定位只在你打开天气「使用当前位置」后使用；"
        "摄像头只在镜子展开时打开。"));
}

QString PrivacyCopy::updateCheck()
{
    return L(QStringLiteral(
        "只在设置了更新源时检查更新：先问 tarnlight.update.feed 里的地址，那里没有结果再问 tarnlight.update.api 里的发布接口；只取回版本号和更新说明。"));
}

QString PrivacyCopy::body()
{
    // The data folder is the one this copy really uses, so a moved folder is named where it is.
    QString dataFolder = GeneralPane::dataFolder();
    // Exactly one slash ends the shown folder: "/a/b" becomes "/a/b/", and "/a/b/" is left alone.
    if (!dataFolder.endsWith(QLatin1Char('/')))
        dataFolder += QLatin1Char('/');
    // Each empty entry becomes a blank line, because the join puts a line feed on both sides of
    // it.
    const QStringList lines {
        L(QStringLiteral("tarnlight 在你的 Mac 上本地运行。")),
        QString(),
        L(QStringLiteral("我们不会上传你的聊天内容、终端命令或输出、文件内容、密钥或密码。")),
        QString(),
        L(QStringLiteral("权限用途：")),
        L(QStringLiteral("• 屏幕录制：只读终端窗口标题，用来认出会话。")),
        L(QStringLiteral("• 自动化：跳回「终端」标签页；在你允许后控制 Apple 音乐 / Spotify。")),
        L(QStringLiteral("• 定位：仅在你打开天气「使用当前位置」后，把大概经纬度发给 Open-Meteo 查天气。")),
        L(QStringLiteral("• 摄像头：仅在「镜子」展开可见时打开，不录制、不保存。")),
        L(QStringLiteral("• 提醒事项：仅在你打开待办同步后读写你选的列表。")),
        QString(),
        updateCheck(),
        QString(),
        L10n::format(QStringLiteral("数据目录：%@"), { dataFolder }),
    };
    return lines.join(QLatin1Char('\n'));
}

PrivacySheet::PrivacySheet(BoolBinding isPresented, QWidget* parent)
    : QDialog(parent)
    , m_isPresented(std::move(isPresented))
{
    setObjectName(QStringLiteral("privacySheet"));
    setModal(true);
    setWindowTitle(L(QStringLiteral("隐私说明")));
    setFixedSize(sheetWidth, sheetHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // Widgets here are created without a parent; the layouts they are added to hand them to the
    // header or the sheet, which then deletes them.
    m_header = new QWidget;
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new KitLabel(L(QStringLiteral("隐私说明")), Brand::heading(), TextRole::primary), 1, Qt::AlignVCenter);
    m_close = new PillButton(L(QStringLiteral("关闭")), PillButton::Form::plain);
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_isPresented.set(false); });
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addWidget(m_header);

    // Plain text: nothing in the notice is read as markup, and the reader can select and copy it.
    m_notice = new QPlainTextEdit;
    m_notice->setObjectName(QStringLiteral("privacyNotice"));
    m_notice->setReadOnly(true);
    // This has to follow setReadOnly, which sets interaction flags of its own and would drop
    // selection by keyboard.
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_notice->setFrameShape(QFrame::NoFrame);
    m_notice->setFont(systemFont(13));
    m_notice->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_notice->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notice->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_notice->setPlainText(PrivacyCopy::body());
    // The viewport paints no background, and the Base colour below is transparent, so the fill
    // from paintEvent shows behind the text.
    m_notice->viewport()->setAutoFillBackground(false);
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::Text, Foreground::primary(settingsContext(this).scheme));
    palette.setColor(QPalette::Base, Qt::transparent);
    m_notice->setPalette(palette);
    column->addWidget(m_notice, 1);
}

// QDialog::reject is deliberately left uncalled, as it would hide the sheet while the flag still
// said it was open. QDialog sends a window close request here too, and ignores that request if the
// sheet is still visible afterwards.
void PrivacySheet::reject()
{
    // Escape closes it like the button does: through the page's flag.
    m_isPresented.set(false);
}

void PrivacySheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    bool dark = settingsContext(this).dark();
    painter.fillRect(rect(), dark ? QColor::fromRgbF(0.16f, 0.16f, 0.17f) : QColor::fromRgbF(0.96f, 0.96f, 0.97f));
}

#include "widgets/shortcuts/ShortcutsStore.h"

#include "foundation/L10n.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ShortcutsTool.h"
#include "records/JsonCodec.h"
#include "records/Utf8.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetStore.h"

#include <QCollator>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <thread>

std::optional<ShortcutsFile> ShortcutsFile::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    auto picked = json.find("picked");
    if (picked == json.end() || !picked->is_array())
        return std::nullopt;
    ShortcutsFile file;
    for (const records::Json& entry : *picked) {
        if (!entry.is_string())
            return std::nullopt;
        file.picked.push_back(QString::fromStdString(entry.get<std::string>()));
    }
    return file;
}

nlohmann::json ShortcutsFile::toJson() const
{
    records::Json list = records::Json::array();
    for (const QString& name : picked)
        list.push_back(name.toStdString());
    records::Json json = records::Json::object();
    json["picked"] = std::move(list);
    return json;
}

ShortcutsStore::Environment ShortcutsStore::Environment::standard()
{
    Environment env;
    env.tool = ShortcutsTool::system();
    env.save = [](const ShortcutsFile& file) { WidgetStore::save(file, fileName); };
    env.post = [] { NotificationCenter::defaultCenter().post(didChange); };
    env.log = [](const QString& line) { WidgetHost::log(line); };
    env.after = [](double seconds, std::function<void()> work) {
        QTimer::singleShot(static_cast<int>(std::lround(seconds * 1000)), Qt::PreciseTimer, std::move(work));
    };
    return env;
}

ShortcutsStore& ShortcutsStore::shared()
{
    // Lives for the rest of the run: workers may still report to it while the program quits.
    static ShortcutsStore* instance = new ShortcutsStore(Environment::standard());
    return *instance;
}

ShortcutsStore::ShortcutsStore(Environment environment)
    : m_env(std::move(environment))
    , m_alive(std::make_shared<bool>(true))
{
    if (std::optional<ShortcutsFile> stored = WidgetStore::load<ShortcutsFile>(fileName))
        m_file = std::move(*stored);
}

ShortcutsStore::~ShortcutsStore() = default;

void ShortcutsStore::changed()
{
    ++m_revision;
    m_env.post();
}

void ShortcutsStore::commitFile()
{
    m_env.save(m_file);
    changed();
}

QStringList ShortcutsStore::listedNames(const QString& output)
{
    static const QString breaks = QStringLiteral("\n\r\v\f\u0085\u2028\u2029");
    QStringList names;
    QString line;
    auto flush = [&] {
        qsizetype from = 0;
        qsizetype to = line.size();
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (from < to && blank(line[from]))
            ++from;
        while (to > from && blank(line[to - 1]))
            --to;
        if (to > from)
            names.push_back(line.mid(from, to - from));
        line.clear();
    };
    // A CR LF pair ends one line; the empty piece between them would be dropped anyway.
    for (QChar c : output) {
        if (breaks.contains(c))
            flush();
        else
            line.append(c);
    }
    flush();

    QCollator collator(L10n::locale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(),
        [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
}

void ShortcutsStore::runTool(const QStringList& arguments, ToolDone done)
{
    std::weak_ptr<bool> alive = m_alive;
    std::shared_ptr<ShortcutsTool> tool = m_env.tool;
    // A thread per request: a run may take minutes, and runs of different shortcuts must not queue
    // behind each other.
    std::thread([tool, arguments, alive, done = std::move(done)]() mutable {
        ShortcutsTool::Result result = tool->run(arguments);
        runOnMain(nullptr, [alive, done = std::move(done), result = std::move(result)] {
            if (alive.lock())
                done(result.status, result.output, result.errors);
        });
    }).detach();
}

void ShortcutsStore::refreshList()
{
    if (m_listing)
        return;
    m_listing = true;
    changed();
    runTool({ QStringLiteral("list") }, [this](int status, const QString& output, const QString& errors) {
        m_listing = false;
        if (status != 0) {
            m_listError = errors.isEmpty() ? L(QStringLiteral("读不到快捷指令列表")) : errors;
        } else {
            m_all = listedNames(output);
            m_listError.reset();
        }
        m_env.log(QStringLiteral("shortcuts list code=%1 count=%2").arg(status).arg(m_all.size()));
        changed();
    });
}

void ShortcutsStore::setPicked(const QString& name, bool on)
{
    if (on) {
        if (std::find(m_file.picked.begin(), m_file.picked.end(), name) == m_file.picked.end())
            m_file.picked.push_back(name);
    } else {
        std::erase(m_file.picked, name);
    }
    commitFile();
}

void ShortcutsStore::move(const QString& name, int delta)
{
    auto found = std::find(m_file.picked.begin(), m_file.picked.end(), name);
    if (found == m_file.picked.end())
        return;
    const long long i = found - m_file.picked.begin();
    const long long last = static_cast<long long>(m_file.picked.size()) - 1;
    const long long target = std::clamp(i + static_cast<long long>(delta), 0LL, last);
    if (target == i)
        return;
    std::swap(m_file.picked[static_cast<std::size_t>(i)], m_file.picked[static_cast<std::size_t>(target)]);
    commitFile();
}

void ShortcutsStore::runShortcut(const QString& name)
{
    if (m_runs.value(name) == running)
        return;
    m_runs.insert(name, running);
    ++m_runNumber[name];
    changed();
    m_env.log(QStringLiteral("shortcuts run ") + name);
    runTool({ QStringLiteral("run"), name },
        [this, name](int status, const QString&, const QString& errors) { finishRun(name, status, errors); });
}

void ShortcutsStore::finishRun(const QString& name, int status, const QString& errors)
{
    m_runs.insert(name, status == 0 ? ok : failed);
    if (status != 0)
        m_lastError.insert(name,
            errors.isEmpty() ? L10n::format(QStringLiteral("运行失败（退出码 %d）"), { status }) : errors);
    else
        m_lastError.remove(name);
    const QString head = QString::fromStdString(utf8::prefixGraphemes(errors.toStdString(), logErrorLength));
    // One pass over the pattern: a name holding "%2" stays as it is.
    m_env.log(QStringLiteral("shortcuts run %1 code=%2 %3").arg(name, QString::number(status), head));
    changed();

    std::weak_ptr<bool> alive = m_alive;
    const std::uint64_t number = m_runNumber.value(name);
    m_env.after(resultLifetime, [this, alive, name, number] {
        if (!alive.lock())
            return;
        // A run started meanwhile owns the state now, running or with a result of its own that must
        // show its full time; its own result schedules its clear.
        if (m_runs.value(name) == running || m_runNumber.value(name) != number)
            return;
        m_runs.remove(name);
        changed();
    });
}

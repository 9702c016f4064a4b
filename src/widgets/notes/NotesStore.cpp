#include "widgets/notes/NotesStore.h"

#include "platform/NotificationCenter.h"
#include "records/JsonCodec.h"
#include "records/WallClock.h"
#include "widgets/MainTimer.h"
#include "widgets/WidgetStore.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {

// The file's form of an id: upper-case, with hyphens, no braces. Nothing for a text that is no UUID.
std::optional<QString> normalisedId(const QString& text)
{
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    if (text.size() != 36)
        return std::nullopt;
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

// UTF-8 of the text with every lone surrogate (half of a pasted pair) as U+FFFD; Qt's own conversion
// would write "?".
std::string utf8(const QString& text)
{
    QString clean = text;
    const qsizetype n = clean.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = clean[i];
        if (c.isHighSurrogate() && i + 1 < n && clean[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            clean[i] = QChar(QChar::ReplacementCharacter);
    }
    return clean.toStdString();
}

}

QuickNote QuickNote::fresh(double now)
{
    return { QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QString(), now };
}

std::optional<QuickNote> QuickNote::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    std::string id;
    std::string text;
    double updated = 0;
    if (!records::readRequired(json, "id", id) || !records::readRequired(json, "text", text)
        || !records::readRequired(json, "updated", updated))
        return std::nullopt;
    std::optional<QString> normalised = normalisedId(QString::fromStdString(id));
    if (!normalised)
        return std::nullopt;
    return QuickNote { *normalised, QString::fromStdString(text), WidgetStore::wallFromJson(updated) };
}

nlohmann::json QuickNote::toJson() const
{
    records::Json json = records::Json::object();
    json["id"] = id.toStdString();
    json["text"] = utf8(text);
    json["updated"] = WidgetStore::wallToJson(updated);
    return json;
}

std::optional<NotesFile> NotesFile::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    NotesFile file;
    std::int32_t current = 0;
    if (!records::readRequired(json, "current", current))
        return std::nullopt;
    auto it = json.find("notes");
    if (it == json.end() || !it->is_array())
        return std::nullopt;
    for (const records::Json& item : *it) {
        std::optional<QuickNote> note = QuickNote::fromJson(item);
        if (!note)
            return std::nullopt;
        file.notes.push_back(std::move(*note));
    }
    file.current = current;
    return file;
}

nlohmann::json NotesFile::toJson() const
{
    records::Json json = records::Json::object();
    json["current"] = current;
    records::Json list = records::Json::array();
    for (const QuickNote& note : notes)
        list.push_back(note.toJson());
    json["notes"] = std::move(list);
    return json;
}

NotesStore::Environment NotesStore::Environment::standard()
{
    Environment env;
    env.now = [] { return wallNow(); };
    MainTimer timer = MainTimer::make();
    env.later = std::move(timer.later);
    env.cancel = std::move(timer.cancel);
    env.save = [](const NotesFile& file) { WidgetStore::save(file, fileName); };
    env.post = [] { NotificationCenter::defaultCenter().post(didChange); };
    return env;
}

NotesStore& NotesStore::shared()
{
    // Never destroyed: the island and the settings window hold on to it for the whole run; the quit
    // signal writes what is waiting.
    static NotesStore* instance = new NotesStore(Environment::standard());
    return *instance;
}

NotesStore::NotesStore(Environment environment)
    : m_env(std::move(environment))
    , m_quitContext(std::make_unique<QObject>())
{
    if (std::optional<NotesFile> stored = WidgetStore::load<NotesFile>(fileName))
        m_file = std::move(*stored);
    const int current = m_file.current;
    auto fresh = [this] { return QuickNote::fresh(0).id; };
    if (auto moved
        = WidgetStore::settleRepeatedIds(m_file.notes, fresh, [](QuickNote&, const std::vector<QuickNote>&) {})) {
        // The note shown stays the one shown, also when it was a copy that went.
        if (current >= 0 && std::size_t(current) < moved->size())
            m_file.current = int((*moved)[std::size_t(current)]);
        keepInvariants();
        saveNow();
    }
    keepInvariants();
    // The last 0.6 s of typing would otherwise be lost at quit (the SIGTERM path quits the same way).
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_quitContext.get(), [this] { flushPending(); });
}

NotesStore::~NotesStore()
{
    flushPending();
}

void NotesStore::keepInvariants()
{
    if (m_file.notes.empty())
        m_file.notes.push_back(QuickNote::fresh(m_env.now()));
    m_file.current = std::min(static_cast<int>(m_file.notes.size()) - 1, std::max(0, m_file.current));
}

bool NotesStore::isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

void NotesStore::setText(const QString& text, const QString& id, SaveNow saveNow)
{
    auto it = std::find_if(m_file.notes.begin(), m_file.notes.end(), [&](const QuickNote& n) { return n.id == id; });
    if (it == m_file.notes.end())
        return;
    if (it->text == text && saveNow == SaveNow::no)
        return;
    it->text = text;
    it->updated = m_env.now();
    changed(saveNow == SaveNow::yes ? 0 : typingDelay);
}

void NotesStore::changed(double saveDelay)
{
    // Callers assign `current` before they get here; a stray index must not break the promise.
    keepInvariants();
    ++m_revision;
    m_env.post();
    if (m_pending) {
        m_env.cancel();
        m_pending = false;
    }
    if (!(saveDelay > 0)) {
        saveNow();
        return;
    }
    m_pending = true;
    // The work belongs to this store's environment and goes with it, so it never runs for a store
    // that is gone.
    m_env.later(saveDelay, [this] {
        m_pending = false;
        saveNow();
    });
}

void NotesStore::saveNow()
{
    m_env.save(m_file);
}

void NotesStore::flushPending()
{
    if (!m_pending)
        return;
    m_env.cancel();
    m_pending = false;
    saveNow();
}

QuickNote NotesStore::add()
{
    auto blank
        = std::find_if(m_file.notes.begin(), m_file.notes.end(), [](const QuickNote& n) { return isBlank(n.text); });
    if (blank != m_file.notes.end()) {
        m_file.current = static_cast<int>(blank - m_file.notes.begin());
    } else {
        m_file.notes.push_back(QuickNote::fresh(m_env.now()));
        m_file.current = static_cast<int>(m_file.notes.size()) - 1;
    }
    changed(0);
    return currentNote();
}

void NotesStore::remove(const QString& id)
{
    std::erase_if(m_file.notes, [&](const QuickNote& n) { return n.id == id; });
    keepInvariants();
    changed(0);
}

void NotesStore::prune()
{
    if (m_file.notes.size() <= 1)
        return;
    const QString currentId = currentNote().id;
    std::vector<QuickNote> kept;
    for (const QuickNote& note : m_file.notes) {
        if (note.id == currentId || !isBlank(note.text))
            kept.push_back(note);
    }
    if (kept.size() == m_file.notes.size())
        return;
    m_file.notes = std::move(kept);
    auto it
        = std::find_if(m_file.notes.begin(), m_file.notes.end(), [&](const QuickNote& n) { return n.id == currentId; });
    m_file.current = it == m_file.notes.end() ? 0 : static_cast<int>(it - m_file.notes.begin());
    changed(0);
}

#include "records/SessionPaths.h"

#include "records/Environment.h"
#include "records/Utf8.h"
#include "records/WallClock.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

namespace SessionPaths {

namespace {

bool keptCharacter(std::u32string_view grapheme)
{
    if (grapheme == U"-" || grapheme == U"_")
        return true;
    // A cluster is judged by its first letter, and a Prepend letter (U+0D4E) joins the character after
    // it: "\u0D4E/" would keep a "/" and make a subfolder.
    if (grapheme.find_first_of(U"/\\") != std::u32string_view::npos
        || grapheme.find(U'\0') != std::u32string_view::npos)
        return false;
    auto first = static_cast<UChar32>(grapheme.front());
    return u_hasBinaryProperty(first, UCHAR_ALPHABETIC)
        || u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}

std::string home()
{
    std::string h = environmentValue("HOME");
    if (!h.empty())
        return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string applicationSupport()
{
    std::string xdg = environmentValue("XDG_DATA_HOME");
    // The base-directory rules say a relative value is invalid and must be ignored.
    if (!xdg.empty() && xdg.front() == '/')
        return xdg;
    return home() + "/.local/share";
}

std::string defaultRoot()
{
    return applicationSupport() + "/Brightmoor";
}

std::string root()
{
    std::string r = environmentValue("TARNLIGHT_DATA_ROOT");
    return r.empty() ? defaultRoot() : r;
}

std::string sessions()
{
    return root() + "/sessions";
}
std::string pending()
{
    return root() + "/approvals/pending";
}
std::string decisions()
{
    return root() + "/approvals/decisions";
}
std::string alive()
{
    return root() + "/alive";
}
std::string config()
{
    return root() + "/approval.json";
}

std::string fileName(const std::string& id)
{
    std::u32string cps = utf8::decode(id);
    auto bounds = utf8::graphemeBoundaries(cps);
    std::string name;
    name.reserve(id.size() + 5);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        std::u32string_view g(cps.data() + bounds[i], bounds[i + 1] - bounds[i]);
        if (keptCharacter(g)) {
            for (char32_t cp : g)
                utf8::append(name, cp);
        } else {
            name.push_back('_');
        }
    }
    name += ".json";
    return name;
}

std::string file(const std::string& folder, const std::string& id)
{
    return folder + "/" + fileName(id);
}

bool isPlainId(const std::string& id)
{
    return !id.empty() && fileName(id) == id + ".json";
}

bool notchAlive()
{
    return notchAlive(wallNow());
}

bool notchAlive(double now)
{
    struct stat st { };
    if (::stat(alive().c_str(), &st) != 0)
        return false;
    double modified = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    double age = now - modified;
    return age < aliveWindow && age >= -aliveFutureTolerance;
}

}

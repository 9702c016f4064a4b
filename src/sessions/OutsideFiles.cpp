#include "sessions/OutsideFiles.h"

#include "records/FileNames.h"
#include "records/JsonFile.h"
#include "records/UniqueFd.h"
#include "records/Utf8.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// The size of an opened file; openRegularFile already refused anything but a regular file, so a FIFO
// planted under a log's name never holds the reading thread.
std::optional<std::uint64_t> regularSize(const UniqueFd& fd)
{
    if (!fd.valid())
        return std::nullopt;
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}

std::optional<FileTail> readFileTail(const std::string& path, std::size_t maxBytes)
{
    UniqueFd fd = openRegularFile(path);
    auto size = regularSize(fd);
    if (!size)
        return std::nullopt;
    std::uint64_t offset = *size > maxBytes ? *size - maxBytes : 0;
    // A file that grows while it is read is cut at the size it had: the window stays bounded, and the
    // parser skips a last line that was still being written.
    auto bytes = readAt(fd.get(), offset, static_cast<std::size_t>(*size - offset));
    if (!bytes)
        return std::nullopt;
    return FileTail { std::move(*bytes), offset };
}

std::optional<std::string> readFileHead(const std::string& path, std::size_t maxBytes)
{
    UniqueFd fd = openRegularFile(path);
    auto size = regularSize(fd);
    if (!size)
        return std::nullopt;
    return readAt(fd.get(), 0, static_cast<std::size_t>(std::min<std::uint64_t>(*size, maxBytes)));
}

std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes)
{
    UniqueFd fd = openRegularFile(path);
    auto size = regularSize(fd);
    if (!size || *size > maxBytes)
        return std::nullopt;
    return readAt(fd.get(), 0, static_cast<std::size_t>(*size));
}

std::optional<std::string> windowText(std::string_view window, WindowStart start, LonePartialLine lone)
{
    // A window cut at an arbitrary offset may begin inside a character; the rest of that character is of
    // no use, and refusing the whole window for it would hide every line behind it.
    if (start != WindowStart::atFileStart)
        window = utf8::skipLeadingContinuation(window);
    window = utf8::dropIncompleteTail(window);
    if (!utf8::isValid(window))
        return std::nullopt;
    if (start == WindowStart::insideLine) {
        auto feed = window.find('\n');
        if (feed != std::string_view::npos)
            window.remove_prefix(feed + 1);
        else if (lone == LonePartialLine::drop)
            window = {};
    }
    return std::string(window);
}

bool isConfinedName(std::string_view name)
{
    return isPlainFileName(name) && name.find("..") == std::string_view::npos;
}

std::string lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "/" || last == ".")
        return {};
    return std::string(last);
}

#include "kit/storage/path_text.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kit::storage_path {

namespace {

std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

std::string normalize(std::string_view path) {
    if (path.empty()) return {};
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    size_t pos = 0;
    // The last part sets pos to size() + 1, which ends the loop; after a trailing slash that part
    // is empty and is skipped.
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // For "a/../../b" the first ".." removes "a" and the second is kept, giving "../b";
            // from the root it is dropped, giving "/b".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

std::string absolute_path(std::string_view path) {
    if (path.empty()) return {};
    if (path.front() == '/') return normalize(path);
    std::vector<char> buffer(4096);
    // ERANGE means the buffer is too small, so it doubles and getcwd runs again.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return normalize(join(buffer.data(), path));
}

std::string_view leaf(std::string_view path) {
    path = without_trailing_slashes(path);
    if (path == "/") return {};
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string parent(std::string_view path) {
    path = without_trailing_slashes(path);
    if (path.empty() || path == "/") return {};
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // The cut includes the slash so that "/a" gives "/" and not an empty text.
    std::string_view folder = without_trailing_slashes(path.substr(0, slash + 1));
    return std::string(folder);
}

std::string join(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

}  // namespace kit::storage_path

#include "kit/storage/entry_ref.h"

#include <cstring>

#include "kit/storage/path_text.h"

entry_ref::entry_ref(const char* path) {
    if (path != nullptr) fPath = kit::storage_path::absolute_path(path);
}

status_t entry_ref::set_name(const char* name) {
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return B_BAD_VALUE;
    std::string folder =
        fPath.empty() ? kit::storage_path::absolute_path(".") : kit::storage_path::parent(fPath);
    if (folder.empty())
        return B_BAD_VALUE;  // the root has no name to replace, or the working folder is gone
    fPath = kit::storage_path::join(folder, name);
    return B_OK;
}

const char* entry_ref::name() const {
    if (fPath.empty()) return nullptr;
    return fPath.c_str() + (fPath.size() - kit::storage_path::leaf(fPath).size());
}

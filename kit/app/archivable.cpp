// Archiving by class name: the name written comes from run-time type information, and the
// function that rebuilds an object is found by its mangled name in the running program.
#include "kit/app/archivable.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "kit/app/message.h"

namespace {

constexpr const char* kClassField = "class";

bool is_identifier(std::string_view word) {
    if (word.empty() || (word[0] >= '0' && word[0] <= '9')) return false;
    for (char c : word) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The Itanium C++ ABI name of `className::Instantiate(BMessage*)`: each name component as its
// length and text inside N...E, then the parameter list "P8BMessage". Empty for names it cannot
// spell (templates, anonymous namespaces).
std::string instantiate_symbol(const char* className) {
    std::string symbol = "_ZN";
    std::string_view rest(className);
    while (true) {
        size_t end = rest.find("::");
        std::string_view word = rest.substr(0, end);
        if (!is_identifier(word)) return {};
        symbol += std::to_string(word.size());
        symbol += word;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
    }
    return symbol + "11InstantiateEP8BMessage";
}

}  // namespace

BArchivable::BArchivable(BMessage* /*from*/) {}

BArchivable::~BArchivable() = default;

status_t BArchivable::Archive(BMessage* into, bool /*deep*/) const {
    if (into == nullptr) return B_BAD_VALUE;
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, decltype(&free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &free);
    return into->AddString(kClassField, status == 0 && name ? name.get() : mangled);
}

BArchivable* BArchivable::Instantiate(BMessage* /*from*/) { return nullptr; }

bool validate_instantiation(BMessage* from, const char* className) {
    if (from == nullptr || className == nullptr) return false;
    const char* name;
    for (int32 i = 0; from->FindString(kClassField, i, &name) == B_OK; i++) {
        if (strcmp(name, className) == 0) return true;
    }
    return false;
}

instantiation_func find_instantiation_func(const char* className) {
    if (className == nullptr) return nullptr;
    std::string symbol = instantiate_symbol(className);
    if (symbol.empty()) return nullptr;
    void* address = dlsym(RTLD_DEFAULT, symbol.c_str());
    return reinterpret_cast<instantiation_func>(address);
}

BArchivable* instantiate_object(BMessage* from) {
    const char* className;
    if (from == nullptr || from->FindString(kClassField, &className) != B_OK) return nullptr;
    instantiation_func instantiate = find_instantiation_func(className);
    return instantiate ? instantiate(from) : nullptr;
}

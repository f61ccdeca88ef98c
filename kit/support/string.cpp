/*
 * Implements the longer members of a byte string held in one std::string. The editing calls return
 * *this so they can be chained, and offsets are checked before std::string sees them, because it
 * throws on a start position past the end. Searches give a byte offset or the negative B_ERROR.
 */
#include "kit/support/string.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Touches ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

BString::BString(const char* text, int32 maxLength) { SetTo(text, maxLength); }

BString& BString::SetTo(const char* text, int32 maxLength) {
    if (!text || maxLength <= 0) {
        fText.clear();
        return *this;
    }
    // strnlen stops at maxLength, so the source needs no terminator within that range: "abcdef"
    // with 3 gives "abc".
    fText.assign(text, strnlen(text, size_t(maxLength)));
    return *this;
}

BString& BString::Truncate(int32 newLength) {
    if (newLength >= 0 && newLength < Length()) fText.resize(size_t(newLength));
    return *this;
}

BString& BString::Remove(int32 from, int32 length) {
    // erase cuts an overlong length at the end of the text.
    if (from >= 0 && from < Length() && length > 0) fText.erase(size_t(from), size_t(length));
    return *this;
}

BString& BString::ToLower() {
    std::transform(fText.begin(), fText.end(), fText.begin(), lower);
    return *this;
}

BString& BString::ToUpper() {
    for (char& c : fText)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return *this;
}

int32 BString::FindFirst(const char* text, int32 fromOffset) const {
    if (!text || fromOffset < 0 || fromOffset > Length()) return B_ERROR;
    size_t at = fText.find(text, size_t(fromOffset));
    return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::IFindFirst(const char* text, int32 fromOffset) const {
    if (!text || fromOffset < 0 || fromOffset > Length()) return B_ERROR;
    auto it = std::search(fText.begin() + fromOffset, fText.end(), text, text + strlen(text),
                          [](char a, char b) { return lower(a) == lower(b); });
    // An empty text searched from offset Length() also yields end(), yet counts as found there.
    if (it == fText.end() && *text != '\0') return B_ERROR;
    return int32(it - fText.begin());
}

int32 BString::FindLast(const char* text) const {
    if (!text) return B_ERROR;
    size_t at = fText.rfind(text);
    return at == std::string::npos ? B_ERROR : int32(at);
}

BString& BString::CopyInto(BString& into, int32 from, int32 length) const {
    if (from < 0 || from > Length() || length < 0) {
        into.fText.clear();
        return into;
    }
    into.fText = fText.substr(size_t(from), size_t(length));
    return into;
}

int BString::ICompare(const BString& other) const {
    BString a(*this), b(other);
    return a.ToLower().Compare(b.ToLower());
}

BString& BString::operator<<(int32 value) {
    fText += std::to_string(value);
    return *this;
}

BString& BString::operator<<(float value) {
    char buffer[64];
    // Two decimals, so 3.14159 gives "3.14"; even the largest float needs under 50 characters.
    snprintf(buffer, sizeof buffer, "%.2f", double(value));
    fText += buffer;
    return *this;
}

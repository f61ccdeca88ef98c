// BString: an owned, growable text of bytes (UTF-8 in practice), as the kit's users know it.
#pragma once

#include <string>

#include "kit/support/support_defs.h"

class BString {
public:
    BString() = default;
    BString(const char* text) : fText(text ? text : "") {}
    BString(const char* text, int32 maxLength);
    BString(const std::string& text) : fText(text) {}

    const char* String() const { return fText.c_str(); }
    int32 Length() const { return int32(fText.size()); }
    bool IsEmpty() const { return fText.empty(); }
    const std::string& Std() const { return fText; }

    BString& SetTo(const char* text) {
        fText = text ? text : "";
        return *this;
    }
    BString& SetTo(const char* text, int32 maxLength);
    BString& Append(const char* text) {
        if (text) fText += text;
        return *this;
    }
    BString& Append(const BString& text) {
        fText += text.fText;
        return *this;
    }
    BString& Prepend(const char* text) {
        if (text) fText.insert(0, text);
        return *this;
    }
    BString& Truncate(int32 newLength);
    // Removes `length` bytes from `from` on.
    BString& Remove(int32 from, int32 length);
    BString& ToLower();
    BString& ToUpper();

    // Byte offset of the first occurrence at or after `fromOffset`, or B_ERROR.
    int32 FindFirst(const char* text, int32 fromOffset = 0) const;
    // As FindFirst, ignoring ASCII case.
    int32 IFindFirst(const char* text, int32 fromOffset = 0) const;
    int32 FindLast(const char* text) const;

    // The bytes from `from` on (at most `length`) copied into `into`.
    BString& CopyInto(BString& into, int32 from, int32 length) const;

    char ByteAt(int32 index) const {
        return index >= 0 && index < Length() ? fText[size_t(index)] : 0;
    }
    int Compare(const BString& other) const { return fText.compare(other.fText); }
    int ICompare(const BString& other) const;

    BString& operator=(const char* text) { return SetTo(text); }
    BString& operator+=(const char* text) { return Append(text); }
    BString& operator+=(const BString& text) { return Append(text); }
    BString& operator<<(const char* text) { return Append(text); }
    BString& operator<<(const BString& text) { return Append(text); }
    BString& operator<<(int32 value);
    BString& operator<<(float value);
    bool operator==(const BString& o) const { return fText == o.fText; }
    bool operator!=(const BString& o) const { return fText != o.fText; }
    bool operator==(const char* o) const { return fText == (o ? o : ""); }
    bool operator!=(const char* o) const { return !(*this == o); }
    bool operator<(const BString& o) const { return fText < o.fText; }

private:
    std::string fText;
};

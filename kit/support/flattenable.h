// BFlattenable: an object with a byte form of its own, storable in a message with AddFlat.
#pragma once

#include "kit/support/support_defs.h"

class BFlattenable {
public:
    virtual ~BFlattenable() = default;
    virtual bool IsFixedSize() const = 0;
    virtual type_code TypeCode() const = 0;
    virtual ssize_t FlattenedSize() const = 0;
    // Writes FlattenedSize() bytes into `buffer` of `size` bytes.
    virtual status_t Flatten(void* buffer, ssize_t size) const = 0;
    virtual bool AllowsTypeCode(type_code code) const { return code == TypeCode(); }
    // Restores the object from bytes of type `code`; an error for a foreign or malformed form.
    virtual status_t Unflatten(type_code code, const void* buffer, ssize_t size) = 0;
};

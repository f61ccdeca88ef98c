// BMessage's fields: adding, finding, replacing and removing items, and printing.
//
// Fields live in a small vector in insertion order and are found by a linear scan: messages hold
// a handful of fields, and a scan over contiguous memory beats any node-based map at that size.
#include "kit/app/message.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kit/app/messenger.h"

namespace {

// A name is usable when it has between 1 and kMaxNameLength bytes, not counting the terminator.
// strnlen stops one byte past the limit, so a name of exactly kMaxNameLength passes, one byte more
// fails, and a far longer one is not scanned to its end.
bool valid_name(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    return strnlen(name, BMessage::kMaxNameLength + 1) <= BMessage::kMaxNameLength;
}

// Flattens a flattenable object into `bytes`.
status_t flatten_object(const BFlattenable* object, std::vector<uint8>* bytes) {
    if (object == nullptr) return B_BAD_VALUE;
    ssize_t size = object->FlattenedSize();
    // The sign is tested before the cast: a negative size is an error from the object, and as a
    // size_t it would turn into a huge number. The upper bound keeps the resize below from asking
    // for more than a message could hold anyway.
    if (size < 0 || size_t(size) > BMessage::kMaxFlattenedSize) return B_BAD_VALUE;
    bytes->resize(size_t(size));
    // On failure `bytes` is already resized and may be partly written, so callers look at the
    // status before they use it.
    return object->Flatten(bytes->data(), size);
}

// A nested message in its flattened form.
status_t flatten_message(const BMessage* message, std::vector<uint8>* bytes) {
    if (message == nullptr) return B_BAD_VALUE;
    // The buffer is sized from FlattenedSize() first, and that same size is then handed to
    // Flatten() as the room it may fill.
    bytes->resize(size_t(message->FlattenedSize()));
    return message->Flatten(reinterpret_cast<char*>(bytes->data()), ssize_t(bytes->size()));
}

}  // namespace

BMessage::~BMessage() = default;

// --- Fields and items

const uint8* BMessage::Field::ItemData(int32 index) const {
    // Fixed-size items lie back to back, so the offset is a multiplication. The index is not
    // checked here; callers have compared it with Count() first.
    if (IsFixedSize()) return data.data() + size_t(index) * itemSize;
    // ends[i] is the offset just past item i, so an item starts where the one before it ends. The
    // strings "ab" and "c" take 3 and 2 bytes with their terminators, which gives ends {3, 5}:
    // item 1 starts at 3.
    return data.data() + (index == 0 ? 0 : ends[size_t(index) - 1]);
}

size_t BMessage::Field::ItemSize(int32 index) const {
    if (IsFixedSize()) return itemSize;
    // The size is the distance between two neighbouring ends, with 0 standing in for the end
    // before item 0. With ends {3, 5}, item 0 has 3 bytes and item 1 has 5 - 3 = 2.
    return ends[size_t(index)] - (index == 0 ? 0 : ends[size_t(index) - 1]);
}

BMessage::Field* BMessage::_FindField(const char* name) {
    // as_const selects the const overload; without it this method would call itself without end.
    // Casting the const away again is legitimate because this object is not const here.
    return const_cast<Field*>(std::as_const(*this)._FindField(name));
}

// Returns null both for a null name and for an unknown one, so callers that report the two
// differently must test the name themselves. The pointer refers into fFields and is good only
// until a field is added or removed.
const BMessage::Field* BMessage::_FindField(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const Field& field : fFields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

// The common lookup behind the Find and Has methods. The order of the tests decides which error is
// reported: bad arguments, then unknown name, wrong type and bad index. `out` is only compared
// with null, not written, so typed callers get their null check here. The returned data points
// into the field's own bytes and becomes stale when that field changes.
BMessage::ItemRef BMessage::_FindItem(const char* name, type_code type, int32 index,
                                      const void* out) const {
    if (name == nullptr || out == nullptr) return {B_BAD_VALUE};
    const Field* field = _FindField(name);
    if (field == nullptr) return {B_NAME_NOT_FOUND};
    // B_ANY_TYPE matches whatever type the field has; otherwise the codes must be equal, with no
    // conversion between, say, int32 and uint32.
    if (type != B_ANY_TYPE && field->type != type) return {B_BAD_TYPE};
    if (index < 0 || index >= field->Count()) return {B_BAD_INDEX};
    return {B_OK, field->ItemData(index), field->ItemSize(index)};
}

// Appends one item, creating the field when the name is new. The first item settles the field's
// type and whether its items share one size; later items must agree. The tests come before the
// bytes are appended, so a refused item leaves existing fields as they were.
status_t BMessage::_AddItem(const char* name, type_code type, const void* data, size_t size,
                            bool fixedSize, int32 countHint, uint8 depth) {
    if (!valid_name(name) || (data == nullptr && size > 0)) return B_BAD_VALUE;
    // Because a single item over the limit is refused here, the check on the field's total further
    // down cannot fail for a field that was just created. Otherwise a refused first item would
    // leave an empty field behind.
    if (size > kMaxFlattenedSize || (fixedSize && size == 0)) return B_BAD_VALUE;
    Field* field = _FindField(name);
    if (field == nullptr) {
        // The limit applies to new names only; a message that is full of fields still takes
        // further items for the names it has.
        if (fFields.size() >= kMaxFields) return B_BAD_VALUE;
        // Most messages hold a few fields: one allocation instead of a run of regrowths.
        if (fFields.empty()) fFields.reserve(8);
        // The pointer is taken after the vector has grown, since growing may move all the fields.
        field = &fFields.emplace_back();
        field->name = name;
        field->type = type;
        // A variable-size field records 0, which cannot be mistaken for a real item size because
        // fixed-size items of zero bytes were refused above.
        field->itemSize = fixedSize ? uint32(size) : 0;
        if (countHint > 1) {
            // The hint only saves regrowth and does not limit how many items may follow. It is
            // capped so that a large count does not reserve memory in proportion: a hint of 5000
            // int32 values reserves 1024 * 4 = 4096 bytes.
            size_t hint = size_t(std::min<int32>(countHint, 1024));
            field->data.reserve(hint * size);
            if (!fixedSize) field->ends.reserve(hint);
        }
    } else if (field->type != type) {
        return B_BAD_TYPE;
    } else if (field->IsFixedSize() != fixedSize || (fixedSize && field->itemSize != size)) {
        // A field cannot mix shapes: the start of a fixed-size item is computed from the one
        // itemSize, so an item of another length would shift all those behind it.
        return B_BAD_VALUE;
    }
    // Item offsets are 32-bit, and a field that big could never be flattened anyway.
    if (field->data.size() + size > kMaxFlattenedSize) return B_BAD_VALUE;
    const auto* bytes = static_cast<const uint8*>(data);
    field->data.insert(field->data.end(), bytes, bytes + size);
    // Recorded after the insert, so it is the offset past the new item. Adding "c" (2 bytes) to a
    // field of 3 bytes pushes 5. An empty item adds no bytes and repeats the previous end, so it
    // still counts as an item.
    if (!fixedSize) field->ends.push_back(uint32(field->data.size()));
    // The field remembers its deepest item, so the nesting depth of a message can be told without
    // unpacking the items.
    field->depth = std::max(field->depth, depth);
    return B_OK;
}

// Overwrites an existing item and does not create fields or items. The type must equal the field's
// own: B_ANY_TYPE is no wildcard here as it is in _FindItem.
status_t BMessage::_ReplaceItem(const char* name, type_code type, int32 index, const void* data,
                                size_t size) {
    if (name == nullptr || (data == nullptr && size > 0)) return B_BAD_VALUE;
    Field* field = _FindField(name);
    if (field == nullptr) return B_NAME_NOT_FOUND;
    if (field->type != type) return B_BAD_TYPE;
    if (index < 0 || index >= field->Count()) return B_BAD_INDEX;
    const auto* bytes = static_cast<const uint8*>(data);
    if (field->IsFixedSize()) {
        // Equal sizes let the new bytes go straight over the old ones, with no other item moving.
        if (size != field->itemSize) return B_BAD_VALUE;
        std::copy(bytes, bytes + size, field->data.begin() + ptrdiff_t(index) * size);
    } else {
        size_t start = index == 0 ? 0 : field->ends[size_t(index) - 1];
        size_t oldSize = field->ItemSize(index);
        // The old size is subtracted first; it is part of the total, so the unsigned arithmetic
        // cannot wrap below zero.
        if (field->data.size() - oldSize + size > kMaxFlattenedSize) return B_BAD_VALUE;
        auto at = field->data.begin() + ptrdiff_t(start);
        // erase() invalidates the old iterator, so the position it returns is the one to insert
        // at.
        at = field->data.erase(at, at + ptrdiff_t(oldSize));
        field->data.insert(at, bytes, bytes + size);
        // Signed, because the new item may be shorter than the old one. With ends {3, 5},
        // replacing item 0 by 5 bytes gives a shift of 2 and ends {5, 7}; replacing it by 1 byte
        // gives -2 and {1, 3}.
        int64 shift = int64(size) - int64(oldSize);
        // Starts at the replaced item itself, whose end moves too; the ends before it stay.
        for (size_t i = size_t(index); i < field->ends.size(); i++)
            field->ends[i] = uint32(int64(field->ends[i]) + shift);
    }
    // The item replaced may have been the deepest one, so the depth can fall and has to be worked
    // out again from all the items.
    if (field->type == B_MESSAGE_TYPE) _UpdateDepth(*field);
    return B_OK;
}

bool BMessage::_HasItem(const char* name, type_code type, int32 index) const {
    // _FindItem insists on a non-null output pointer but does not write to it, so `this` merely
    // satisfies that test.
    return _FindItem(name, type, index, this).status == B_OK;
}

template <typename T>
status_t BMessage::_AddValue(const char* name, type_code type, const T& value) {
    return _AddItem(name, type, &value, sizeof(T), true);
}

// Items of fixed-size types always have their type's size: adding and reading both insist on it.
template <typename T>
status_t BMessage::_FindValue(const char* name, type_code type, int32 index, T* value) const {
    ItemRef item = _FindItem(name, type, index, value);
    // Copied bytewise because the item lies in a byte vector and may not be aligned for T. On
    // failure *value is left untouched, which the Get methods rely on to return their default.
    if (item.status == B_OK) memcpy(value, item.data, sizeof(T));
    return item.status;
}

template <typename T>
status_t BMessage::_ReplaceValue(const char* name, type_code type, int32 index, const T& value) {
    return _ReplaceItem(name, type, index, &value, sizeof(T));
}

// How many levels of messages lie below this one: 0 without nested messages, 1 when it holds a
// message that holds none itself. It reads the depths kept in the fields and unpacks nothing.
int32 BMessage::_NestingDepth() const {
    int32 depth = 0;
    for (const Field& field : fFields) {
        if (field.type == B_MESSAGE_TYPE) depth = std::max<int32>(depth, field.depth);
    }
    return depth;
}

// Works the depth out afresh from the stored bytes, for changes after which it may be smaller.
// Starting from 0 is what lets it fall; items that do not pass the check add nothing.
void BMessage::_UpdateDepth(Field& field) {
    field.depth = 0;
    for (int32 i = 0; i < field.Count(); i++) {
        uint8 depth = 0;
        if (_CheckItem(B_MESSAGE_TYPE, false, field.ItemData(i), field.ItemSize(i), kMaxNesting,
                       &depth) == B_OK)
            field.depth = std::max(field.depth, depth);
    }
}

// --- Looking at the fields

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const {
    // Passing a bool's address selects the overload below, which does the lookup and the error
    // codes. The value itself is not used.
    bool fixedSize;
    status_t status = GetInfo(name, typeFound, &fixedSize);
    // The second lookup cannot return null, since the status has just shown that the name exists.
    if (status == B_OK && countFound) *countFound = _FindField(name)->Count();
    return status;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const {
    if (name == nullptr) return B_BAD_VALUE;
    const Field* field = _FindField(name);
    if (field == nullptr) return B_NAME_NOT_FOUND;
    if (typeFound) *typeFound = field->type;
    if (fixedSize) *fixedSize = field->IsFixedSize();
    return B_OK;
}

// Walks the fields of one type in insertion order. With a (int32), b (string) and c (int32),
// asking for int32 at index 1 finds c, index 2 gives B_BAD_INDEX, and asking for float gives
// B_BAD_TYPE. An empty message gives B_BAD_TYPE even for B_ANY_TYPE. *nameFound points to the
// field's own name, so it must not be kept across changes to the fields.
status_t BMessage::GetInfo(type_code typeRequested, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const {
    int32 seen = 0;
    for (const Field& field : fFields) {
        if (typeRequested != B_ANY_TYPE && field.type != typeRequested) continue;
        // `seen` counts matching fields only and goes up whether or not this is the one wanted, so
        // after the loop 0 means that no field had the type.
        if (seen++ != index) continue;
        if (nameFound) *nameFound = field.name.c_str();
        if (typeFound) *typeFound = field.type;
        if (countFound) *countFound = field.Count();
        return B_OK;
    }
    return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

// Counts fields, not items: one name with five strings counts once.
int32 BMessage::CountNames(type_code type) const {
    if (type == B_ANY_TYPE) return int32(fFields.size());
    return int32(std::count_if(fFields.begin(), fFields.end(),
                               [type](const Field& field) { return field.type == type; }));
}

status_t BMessage::RemoveName(const char* name) {
    const Field* field = _FindField(name);
    if (field == nullptr) return name ? B_NAME_NOT_FOUND : B_BAD_VALUE;
    // The distance from the start of the vector turns the pointer into an iterator. Erasing keeps
    // the remaining fields in order, which the indexes of GetInfo depend on.
    fFields.erase(fFields.begin() + (field - fFields.data()));
    return B_OK;
}

status_t BMessage::RemoveData(const char* name, int32 index) {
    Field* field = _FindField(name);
    if (field == nullptr) return name ? B_NAME_NOT_FOUND : B_BAD_VALUE;
    if (index < 0 || index >= field->Count()) return B_BAD_INDEX;
    // Removing the last item removes the field, so no name stays behind without items. The name
    // can then be added again with another type.
    if (field->Count() == 1) {
        fFields.erase(fFields.begin() + (field - fFields.data()));
        return B_OK;
    }
    // Start and size are both read before anything is erased, because they are computed from the
    // very ends that change below.
    size_t start = field->ItemData(index) - field->data.data();
    size_t size = field->ItemSize(index);
    field->data.erase(field->data.begin() + ptrdiff_t(start),
                      field->data.begin() + ptrdiff_t(start + size));
    if (!field->IsFixedSize()) {
        field->ends.erase(field->ends.begin() + index);
        // After the erase this slot holds the end of the item that followed, so the shift starts
        // at the same index. Removing item 1 (2 bytes) from ends {3, 5, 9} leaves {3, 9}, then {3,
        // 7}.
        for (size_t i = size_t(index); i < field->ends.size(); i++) field->ends[i] -= uint32(size);
    }
    // The removed message may have been the deepest in the field.
    if (field->type == B_MESSAGE_TYPE) _UpdateDepth(*field);
    return B_OK;
}

// --- Typed fields

// Every fixed-size type but bool and the pointer types: its value is stored as it lies in memory.
#define KIT_MESSAGE_VALUE_ACCESSORS(Name, Type, Code)                                  \
    status_t BMessage::Add##Name(const char* name, Type value) {                       \
        return _AddValue(name, Code, value);                                           \
    }                                                                                  \
    status_t BMessage::Find##Name(const char* name, Type* value) const {               \
        return _FindValue(name, Code, 0, value);                                       \
    }                                                                                  \
    status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const {  \
        return _FindValue(name, Code, index, value);                                   \
    }                                                                                  \
    status_t BMessage::Replace##Name(const char* name, Type value) {                   \
        return _ReplaceValue(name, Code, 0, value);                                    \
    }                                                                                  \
    status_t BMessage::Replace##Name(const char* name, int32 index, Type value) {      \
        return _ReplaceValue(name, Code, index, value);                                \
    }                                                                                  \
    bool BMessage::Has##Name(const char* name, int32 index) const {                    \
        return _HasItem(name, Code, index);                                            \
    }                                                                                  \
    Type BMessage::Get##Name(const char* name, Type defaultValue) const {              \
        return Get##Name(name, 0, defaultValue);                                       \
    }                                                                                  \
    Type BMessage::Get##Name(const char* name, int32 index, Type defaultValue) const { \
        Type value = defaultValue;                                                     \
        (void)_FindValue(name, Code, index, &value);                                   \
        return value;                                                                  \
    }

// Each use produces the whole family of methods for one type. The type code must match exactly: a
// field added with AddInt32 is not found by GetUInt32, which then returns its default. The forms
// without an index work on item 0.
KIT_MESSAGE_VALUE_ACCESSORS(Int8, int8, B_INT8_TYPE)
KIT_MESSAGE_VALUE_ACCESSORS(UInt8, uint8, B_UINT8_TYPE)
KIT_MESSAGE_VALUE_ACCESSORS(Int16, int16, B_INT16_TYPE)
KIT_MESSAGE_VALUE_ACCESSORS(UInt16, uint16, B_UINT16_TYPE)
KIT_MESSAGE_VALUE_ACCESSORS(Int32, int32, B_INT32_TYPE)
KIT_MESSAGE_VALUE_ACCESSORS(UInt32, uint32, B_UINT32_TYPE)
KIT_MESSAGE_VALUE_ACCESSORS(Int64, int64, B_INT64_TYPE)
KIT_MESSAGE_VALUE_ACCESSORS(UInt64, uint64, B_UINT64_TYPE)
KIT_MESSAGE_VALUE_ACCESSORS(Float, float, B_FLOAT_TYPE)
KIT_MESSAGE_VALUE_ACCESSORS(Double, double, B_DOUBLE_TYPE)
KIT_MESSAGE_VALUE_ACCESSORS(Rect, BRect, B_RECT_TYPE)
KIT_MESSAGE_VALUE_ACCESSORS(Point, BPoint, B_POINT_TYPE)
KIT_MESSAGE_VALUE_ACCESSORS(Color, rgb_color, B_RGB_COLOR_TYPE)

#undef KIT_MESSAGE_VALUE_ACCESSORS

// Bools are one byte, 0 or 1; any other byte from a file reads as true.
status_t BMessage::AddBool(const char* name, bool value) {
    // The uint8 makes _AddValue store exactly one byte, independent of the size of bool.
    return _AddValue(name, B_BOOL_TYPE, uint8(value ? 1 : 0));
}

status_t BMessage::FindBool(const char* name, bool* value) const {
    return FindBool(name, 0, value);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const {
    // Tested here because _FindValue is given the address of the local byte and would not notice a
    // null `value`.
    if (value == nullptr) return B_BAD_VALUE;
    // Read through a byte, since copying something other than 0 or 1 straight into a bool would be
    // undefined behaviour.
    uint8 byte = 0;
    status_t status = _FindValue(name, B_BOOL_TYPE, index, &byte);
    if (status == B_OK) *value = byte != 0;
    return status;
}

status_t BMessage::ReplaceBool(const char* name, bool value) { return ReplaceBool(name, 0, value); }

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value) {
    return _ReplaceValue(name, B_BOOL_TYPE, index, uint8(value ? 1 : 0));
}

bool BMessage::HasBool(const char* name, int32 index) const {
    return _HasItem(name, B_BOOL_TYPE, index);
}

bool BMessage::GetBool(const char* name, bool defaultValue) const {
    return GetBool(name, 0, defaultValue);
}

bool BMessage::GetBool(const char* name, int32 index, bool defaultValue) const {
    // FindBool writes only on success, so the default survives a missing name, a wrong type or a
    // bad index.
    bool value = defaultValue;
    (void)FindBool(name, index, &value);
    return value;
}

// Pointers are stored as 64-bit addresses whatever the machine's pointer size.
status_t BMessage::AddPointer(const char* name, const void* value) {
    // Only the address is stored: the message neither copies nor owns what it points to, so the
    // pointee has to outlive its use by whoever reads the field.
    return _AddValue(name, B_POINTER_TYPE, uint64(reinterpret_cast<uintptr_t>(value)));
}

status_t BMessage::FindPointer(const char* name, void** value) const {
    return FindPointer(name, 0, value);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** value) const {
    // The lookup below fills a local, so a null `value` has to be caught here.
    if (value == nullptr) return B_BAD_VALUE;
    uint64 address = 0;
    status_t status = _FindValue(name, B_POINTER_TYPE, index, &address);
    if (status == B_OK) *value = reinterpret_cast<void*>(uintptr_t(address));
    return status;
}

status_t BMessage::ReplacePointer(const char* name, const void* value) {
    return ReplacePointer(name, 0, value);
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* value) {
    return _ReplaceValue(name, B_POINTER_TYPE, index, uint64(reinterpret_cast<uintptr_t>(value)));
}

bool BMessage::HasPointer(const char* name, int32 index) const {
    return _HasItem(name, B_POINTER_TYPE, index);
}

void* BMessage::GetPointer(const char* name, const void* defaultValue) const {
    return GetPointer(name, 0, defaultValue);
}

void* BMessage::GetPointer(const char* name, int32 index, const void* defaultValue) const {
    // The default is taken as const for the caller's convenience but returned as a plain void*;
    // nothing is written through it here.
    void* value = const_cast<void*>(defaultValue);
    (void)FindPointer(name, index, &value);
    return value;
}

// Messengers are stored in their own flattened form, so they survive flattening unchanged.
status_t BMessage::AddMessenger(const char* name, BMessenger value) {
    uint8 bytes[BMessenger::kFlattenedSize];
    value.FlattenTo(bytes);
    // All messengers flatten to kFlattenedSize bytes, so they form a fixed-size field and can be
    // replaced in place.
    return _AddItem(name, B_MESSENGER_TYPE, bytes, sizeof(bytes), true);
}

status_t BMessage::FindMessenger(const char* name, BMessenger* value) const {
    return FindMessenger(name, 0, value);
}

status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* value) const {
    ItemRef item = _FindItem(name, B_MESSENGER_TYPE, index, value);
    if (item.status == B_OK) *value = BMessenger::UnflattenFrom(item.data);
    return item.status;
}

status_t BMessage::ReplaceMessenger(const char* name, BMessenger value) {
    return ReplaceMessenger(name, 0, value);
}

status_t BMessage::ReplaceMessenger(const char* name, int32 index, BMessenger value) {
    uint8 bytes[BMessenger::kFlattenedSize];
    value.FlattenTo(bytes);
    return _ReplaceItem(name, B_MESSENGER_TYPE, index, bytes, sizeof(bytes));
}

bool BMessage::HasMessenger(const char* name, int32 index) const {
    return _HasItem(name, B_MESSENGER_TYPE, index);
}

// --- Strings

status_t BMessage::AddString(const char* name, const char* value) {
    if (value == nullptr) return B_BAD_VALUE;
    // The terminator is stored with the text, so FindString can hand out a pointer to the stored
    // bytes. An empty string therefore takes one byte, not zero.
    return _AddItem(name, B_STRING_TYPE, value, strlen(value) + 1, false);
}

status_t BMessage::AddString(const char* name, const BString& value) {
    return _AddItem(name, B_STRING_TYPE, value.String(), size_t(value.Length()) + 1, false);
}

status_t BMessage::FindString(const char* name, const char** value) const {
    return FindString(name, 0, value);
}

// Gives a pointer into the message, not a copy. It must not be freed, and it goes stale when the
// field changes or the message is deleted; the BString form below copies the text instead.
status_t BMessage::FindString(const char* name, int32 index, const char** value) const {
    ItemRef item = _FindItem(name, B_STRING_TYPE, index, value);
    if (item.status == B_OK) *value = reinterpret_cast<const char*>(item.data);
    return item.status;
}

status_t BMessage::FindString(const char* name, BString* value) const {
    return FindString(name, 0, value);
}

status_t BMessage::FindString(const char* name, int32 index, BString* value) const {
    if (value == nullptr) return B_BAD_VALUE;
    // May stay uninitialised: it is read only when the lookup has succeeded and set it.
    const char* text;
    status_t status = FindString(name, index, &text);
    if (status == B_OK) value->SetTo(text);
    return status;
}

status_t BMessage::ReplaceString(const char* name, const char* value) {
    return ReplaceString(name, 0, value);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* value) {
    if (value == nullptr) return B_BAD_VALUE;
    // The new text may be longer or shorter than the old; _ReplaceItem then moves the later
    // strings and their ends.
    return _ReplaceItem(name, B_STRING_TYPE, index, value, strlen(value) + 1);
}

status_t BMessage::ReplaceString(const char* name, const BString& value) {
    return ReplaceString(name, 0, value);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const BString& value) {
    return _ReplaceItem(name, B_STRING_TYPE, index, value.String(), size_t(value.Length()) + 1);
}

bool BMessage::HasString(const char* name, int32 index) const {
    return _HasItem(name, B_STRING_TYPE, index);
}

const char* BMessage::GetString(const char* name, const char* defaultValue) const {
    return GetString(name, 0, defaultValue);
}

// The result is either the caller's own default or a pointer into the message, so it lives only as
// long as whichever it came from.
const char* BMessage::GetString(const char* name, int32 index, const char* defaultValue) const {
    const char* value = defaultValue;
    (void)FindString(name, index, &value);
    return value;
}

// --- Nested messages

status_t BMessage::AddMessage(const char* name, const BMessage* message) {
    if (message == nullptr) return B_BAD_VALUE;
    // Adding a message puts it one level below this one, hence the 1. A message without nested
    // ones counts as depth 1, and one that holds such a message as depth 2. The limit is tested
    // before any flattening work is done.
    int32 depth = 1 + message->_NestingDepth();
    if (depth > kMaxNesting) return B_BAD_VALUE;
    // The message is flattened into a buffer of its own before any field is touched. Later changes
    // to the original do not reach the stored item, and a message can even be added to itself.
    std::vector<uint8> bytes;
    status_t status = flatten_message(message, &bytes);
    if (status != B_OK) return status;
    return _AddItem(name, B_MESSAGE_TYPE, bytes.data(), bytes.size(), false, 1, uint8(depth));
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const {
    return FindMessage(name, 0, message);
}

// Rebuilds the nested message from its bytes into the caller's object. That is a separate copy:
// changes to it reach the stored item only through ReplaceMessage.
status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const {
    ItemRef item = _FindItem(name, B_MESSAGE_TYPE, index, message);
    if (item.status != B_OK) return item.status;
    return message->_UnflattenChecked(item.data, item.size);
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message) {
    return ReplaceMessage(name, 0, message);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message) {
    if (message == nullptr) return B_BAD_VALUE;
    // Only the limit is tested here. The depth is not passed on, because the field's depth also
    // hangs on its other items and _ReplaceItem recomputes it.
    if (1 + message->_NestingDepth() > kMaxNesting) return B_BAD_VALUE;
    std::vector<uint8> bytes;
    status_t status = flatten_message(message, &bytes);
    if (status != B_OK) return status;
    return _ReplaceItem(name, B_MESSAGE_TYPE, index, bytes.data(), bytes.size());
}

bool BMessage::HasMessage(const char* name, int32 index) const {
    return _HasItem(name, B_MESSAGE_TYPE, index);
}

// --- Flattenable objects and raw data

status_t BMessage::AddFlat(const char* name, const BFlattenable* object, int32 count) {
    std::vector<uint8> bytes;
    // This also catches a null object, so the calls on `object` below are reached only with a real
    // one.
    status_t status = flatten_object(object, &bytes);
    if (status != B_OK) return status;
    // Goes through AddData rather than _AddItem, so an object whose type code is a built-in one
    // gets the same checks and shape as the typed adders. `count` is only a hint for reserving
    // room.
    return AddData(name, object->TypeCode(), bytes.data(), ssize_t(bytes.size()),
                   object->IsFixedSize(), count);
}

status_t BMessage::FindFlat(const char* name, BFlattenable* object) const {
    return FindFlat(name, 0, object);
}

status_t BMessage::FindFlat(const char* name, int32 index, BFlattenable* object) const {
    // Looked up with any type, because the object itself decides in AllowsTypeCode which types it
    // can read.
    ItemRef item = _FindItem(name, B_ANY_TYPE, index, object);
    if (item.status != B_OK) return item.status;
    // The name is known to exist at this point, so the result needs no null check.
    type_code type = _FindField(name)->type;
    if (!object->AllowsTypeCode(type)) return B_BAD_TYPE;
    return object->Unflatten(type, item.data, ssize_t(item.size));
}

status_t BMessage::ReplaceFlat(const char* name, const BFlattenable* object) {
    return ReplaceFlat(name, 0, object);
}

status_t BMessage::ReplaceFlat(const char* name, int32 index, const BFlattenable* object) {
    std::vector<uint8> bytes;
    status_t status = flatten_object(object, &bytes);
    if (status != B_OK) return status;
    // The object's type code has to equal the field's; here AllowsTypeCode is not asked, unlike in
    // FindFlat.
    return ReplaceData(name, object->TypeCode(), index, bytes.data(), ssize_t(bytes.size()));
}

bool BMessage::HasFlat(const char* name, const BFlattenable* object) const {
    return HasFlat(name, 0, object);
}

bool BMessage::HasFlat(const char* name, int32 index, const BFlattenable* object) const {
    const Field* field = _FindField(name);
    // The null tests come first, since the later operands use both pointers. A null name finds no
    // field and so gives false.
    return object != nullptr && field != nullptr && object->AllowsTypeCode(field->type) &&
           index >= 0 && index < field->Count();
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count) {
    if (numBytes < 0 || (data == nullptr && numBytes > 0)) return B_BAD_VALUE;
    // Built-in types keep their own shape whatever the caller says, so that AddData and the typed
    // adders build the same field.
    if (_BuiltInItemSize(type) != 0) isFixedSize = true;
    // Strings and messages vary in length, so they keep their end offsets even when the caller
    // claims a fixed size.
    if (type == B_STRING_TYPE || type == B_MESSAGE_TYPE) isFixedSize = false;
    uint8 depth = 0;
    // Checks that the bytes suit their type before they are stored, and reports how deep a raw
    // flattened message nests, so that it counts towards the limit just as one added by AddMessage
    // does.
    status_t status = _CheckItem(type, isFixedSize, static_cast<const uint8*>(data),
                                 size_t(numBytes), kMaxNesting, &depth);
    // The bytes are an argument here, so malformed ones are reported as a bad value.
    if (status != B_OK) return status == B_BAD_DATA ? B_BAD_VALUE : status;
    return _AddItem(name, type, data, size_t(numBytes), isFixedSize, count, depth);
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const {
    return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const {
    // Only numBytes needs a test of its own; a null `data` is refused by _FindItem, which receives
    // it as the output pointer.
    if (numBytes == nullptr) return B_BAD_VALUE;
    ItemRef item = _FindItem(name, type, index, data);
    if (item.status != B_OK) return item.status;
    *data = item.data;
    *numBytes = ssize_t(item.size);
    return B_OK;
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data,
                               ssize_t numBytes) {
    return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes) {
    if (numBytes < 0 || (data == nullptr && numBytes > 0)) return B_BAD_VALUE;
    const Field* field = _FindField(name);
    // The bytes are checked only against a field that exists with this type. In the other cases
    // _ReplaceItem reports the missing name or the wrong type, which tells the caller more than a
    // bad value would.
    if (field != nullptr && field->type == type) {
        // Needed for the call but not used: _ReplaceItem works out the field's depth after the
        // change.
        uint8 depth = 0;
        if (_CheckItem(type, field->IsFixedSize(), static_cast<const uint8*>(data),
                       size_t(numBytes), kMaxNesting, &depth) != B_OK)
            return B_BAD_VALUE;
    }
    return _ReplaceItem(name, type, index, data, size_t(numBytes));
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const {
    return _HasItem(name, type, index);
}

// --- Printing

namespace {

void print_code(uint32 code) {
    // Takes the highest byte first, so the code reads as its characters do: 0x54455354 prints as
    // 'TEST'. The array has no terminator, hence the precision of 4 in the format.
    char text[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    // One byte outside printable ASCII is enough to switch to hexadecimal, so 1 prints as
    // 0x00000001. Bytes from 0x80 up fail the test whether char is signed or not.
    bool printable = std::all_of(text, text + 4, [](char c) { return c >= 0x20 && c < 0x7f; });
    if (printable)
        printf("'%.4s'", text);
    else
        printf("0x%08" PRIx32, code);
}

}  // namespace

void BMessage::PrintToStream() const { _PrintToStream(0); }

// `indent` is the column of the closing brace; fields go four columns further in. The opening line
// is printed without indentation, because for a nested message it continues the line that holds
// the field's name.
void BMessage::_PrintToStream(int indent) const {
    printf("BMessage(");
    print_code(what);
    printf(") {\n");
    for (const Field& field : fFields) {
        for (int32 i = 0; i < field.Count(); i++) {
            const uint8* item = field.ItemData(i);
            size_t size = field.ItemSize(i);
            printf("%*s%s", indent + 4, "", field.name.c_str());
            // The index appears only when a name has several items, so a single value prints as
            // plain `name = value`.
            if (field.Count() > 1) printf("[%" PRId32 "]", i);
            printf(" = ");
            // The argument only picks the type to read. The bytes are copied into it because items
            // in the byte vector may not be aligned for that type.
            auto value = [item](auto sample) {
                memcpy(&sample, item, sizeof(sample));
                return sample;
            };
            switch (field.type) {
                case B_BOOL_TYPE:
                    // Looks at the raw byte, so anything but 0 prints as true, just as FindBool
                    // reads it.
                    printf("bool(%s)\n", item[0] ? "true" : "false");
                    break;
                case B_INT8_TYPE:
                    printf("int8(%d)\n", int(value(int8())));
                    break;
                case B_UINT8_TYPE:
                    printf("uint8(%u)\n", unsigned(value(uint8())));
                    break;
                case B_INT16_TYPE:
                    printf("int16(%d)\n", int(value(int16())));
                    break;
                case B_UINT16_TYPE:
                    printf("uint16(%u)\n", unsigned(value(uint16())));
                    break;
                case B_INT32_TYPE:
                    printf("int32(%" PRId32 ")\n", value(int32()));
                    break;
                case B_UINT32_TYPE:
                    printf("uint32(%" PRIu32 ")\n", value(uint32()));
                    break;
                case B_INT64_TYPE:
                    printf("int64(%" PRId64 ")\n", value(int64()));
                    break;
                case B_UINT64_TYPE:
                    printf("uint64(%" PRIu64 ")\n", value(uint64()));
                    break;
                case B_FLOAT_TYPE:
                    printf("float(%g)\n", double(value(float())));
                    break;
                case B_DOUBLE_TYPE:
                    printf("double(%g)\n", value(double()));
                    break;
                case B_POINTER_TYPE:
                    // Read as 64 bits, the width AddPointer stores, and not as a native pointer.
                    printf("pointer(0x%" PRIx64 ")\n", value(uint64()));
                    break;
                case B_STRING_TYPE:
                    // Printing runs to the terminator that is stored along with the text.
                    printf("string(\"%s\")\n", reinterpret_cast<const char*>(item));
                    break;
                case B_RECT_TYPE: {
                    BRect r = value(BRect());
                    printf("BRect(l:%g, t:%g, r:%g, b:%g)\n", double(r.left), double(r.top),
                           double(r.right), double(r.bottom));
                    break;
                }
                case B_POINT_TYPE: {
                    BPoint p = value(BPoint());
                    printf("BPoint(x:%g, y:%g)\n", double(p.x), double(p.y));
                    break;
                }
                case B_RGB_COLOR_TYPE:
                    printf("rgb_color(%u, %u, %u, %u)\n", item[0], item[1], item[2], item[3]);
                    break;
                case B_MESSAGE_TYPE: {
                    // The stored bytes are rebuilt into a temporary message that prints itself. At
                    // the top level the name stands at column 4, the nested fields at 8, and the
                    // nested closing brace is back at 4, under the name.
                    BMessage nested;
                    if (nested._UnflattenChecked(item, size) == B_OK)
                        nested._PrintToStream(indent + 4);
                    break;
                }
                // Types without a case of their own, messengers among them, show only their type
                // code and size.
                default:
                    print_code(field.type);
                    printf(" (%zu bytes)\n", size);
                    break;
            }
        }
    }
    printf("%*s}\n", indent, "");
}

// BMessage: a command code with named, typed fields, the unit that loopers pass to each other and
// that files and archives store in flattened form.
//
// Each field has a name (1 to kMaxNameLength bytes), one type code and one or more items of that
// type. Fields keep the order in which they were first added, and flattening keeps that order.
// A field whose last item is removed disappears.
//
// Finding: Find* of a name that no field has gives B_NAME_NOT_FOUND, of a field of another type
// B_BAD_TYPE, of an index past the last item B_BAD_INDEX, and a null name or out-parameter
// B_BAD_VALUE. On any error the out-parameter is left as it was, so a caller may set a default
// first and ignore the status. Pointers handed out by FindString and FindData point into the
// message and stay valid until the field is next changed or the message is emptied or destroyed.
//
// Adding: Add* to an existing field of another type gives B_BAD_TYPE; a null, empty or too long
// name B_BAD_VALUE, as is an add that would take the message past kMaxFields fields or a field past
// kMaxFlattenedSize bytes. The built-in types (bool, integers, float, double, BRect, BPoint,
// rgb_color, pointer, messenger) have one item size each, and strings must end with their nul byte;
// AddData under one of those codes is held to the same rule, so every message can be flattened and
// read back.
//
// Byte form: see docs/message-format.md. Unflatten accepts only what Flatten writes and rejects
// anything else (truncated, foreign, corrupted, over-large or too deeply nested input) with
// B_BAD_DATA, leaving the message without fields; it never reads past its input.
//
// A message is a plain value: copy it freely. It is not locked; one thread uses it at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/support/flattenable.h"
#include "kit/support/point.h"
#include "kit/support/rect.h"
#include "kit/support/rgb_color.h"
#include "kit/support/string.h"
#include "kit/support/support_defs.h"
#include "kit/support/type_constants.h"

class BDataIO;
class BHandler;
class BLooper;
class BMessenger;

// Who sent a message and how it expects an answer; defined with the delivery code
// (kit/app/message_delivery.h).
namespace kit {
struct message_delivery;
}

class BMessage {
public:
    uint32 what = 0;

    // Longest field name, in bytes.
    static constexpr size_t kMaxNameLength = 255;
    // Largest flattened message, nested messages included.
    static constexpr size_t kMaxFlattenedSize = 16 * 1024 * 1024;
    // How many messages deep one message may hold others (a message inside a message is 1).
    static constexpr int32 kMaxNesting = 32;
    // Most fields in one message.
    static constexpr size_t kMaxFields = 65536;

    BMessage() = default;
    explicit BMessage(uint32 command) : what(command) {}
    // Copies carry the fields and the delivery data.
    BMessage(const BMessage& other) = default;
    BMessage(BMessage&& other) noexcept = default;
    BMessage& operator=(const BMessage& other) = default;
    BMessage& operator=(BMessage&& other) noexcept = default;
    virtual ~BMessage();

    // --- Looking at the fields.

    // The type and item count of the field `name`; B_NAME_NOT_FOUND when there is none.
    status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
    status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
    // The `index`th field (in field order) of type `typeRequested` (B_ANY_TYPE: any field), for
    // walking a message. `nameFound` points into the message. B_BAD_TYPE when no field has that
    // type, B_BAD_INDEX when index is out of range.
    status_t GetInfo(type_code typeRequested, int32 index, const char** nameFound,
                     type_code* typeFound, int32* countFound = nullptr) const;
    // Fields of that type (B_ANY_TYPE: all fields).
    int32 CountNames(type_code type) const;
    bool IsEmpty() const { return fFields.empty(); }
    // Removes every field; `what` and the delivery data stay.
    void MakeEmpty() { fFields.clear(); }
    // B_NAME_NOT_FOUND when there is no such field.
    status_t RemoveName(const char* name);
    // Removes one item (the field with it, when it was the last); B_BAD_INDEX past the last item.
    status_t RemoveData(const char* name, int32 index = 0);
    // Writes the code and every field, one a line, to standard output.
    void PrintToStream() const;

    // --- Typed fields. Each type has Add, Find (first item, or by index), Replace (first item, or
    // by index), Has and Get (the item, or `defaultValue` on any error).

    status_t AddBool(const char* name, bool value);
    status_t FindBool(const char* name, bool* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t ReplaceBool(const char* name, bool value);
    status_t ReplaceBool(const char* name, int32 index, bool value);
    bool HasBool(const char* name, int32 index = 0) const;
    bool GetBool(const char* name, bool defaultValue) const;
    bool GetBool(const char* name, int32 index, bool defaultValue) const;

    status_t AddInt8(const char* name, int8 value);
    status_t FindInt8(const char* name, int8* value) const;
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t ReplaceInt8(const char* name, int8 value);
    status_t ReplaceInt8(const char* name, int32 index, int8 value);
    bool HasInt8(const char* name, int32 index = 0) const;
    int8 GetInt8(const char* name, int8 defaultValue) const;
    int8 GetInt8(const char* name, int32 index, int8 defaultValue) const;

    status_t AddUInt8(const char* name, uint8 value);
    status_t FindUInt8(const char* name, uint8* value) const;
    status_t FindUInt8(const char* name, int32 index, uint8* value) const;
    status_t ReplaceUInt8(const char* name, uint8 value);
    status_t ReplaceUInt8(const char* name, int32 index, uint8 value);
    bool HasUInt8(const char* name, int32 index = 0) const;
    uint8 GetUInt8(const char* name, uint8 defaultValue) const;
    uint8 GetUInt8(const char* name, int32 index, uint8 defaultValue) const;

    status_t AddInt16(const char* name, int16 value);
    status_t FindInt16(const char* name, int16* value) const;
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t ReplaceInt16(const char* name, int16 value);
    status_t ReplaceInt16(const char* name, int32 index, int16 value);
    bool HasInt16(const char* name, int32 index = 0) const;
    int16 GetInt16(const char* name, int16 defaultValue) const;
    int16 GetInt16(const char* name, int32 index, int16 defaultValue) const;

    status_t AddUInt16(const char* name, uint16 value);
    status_t FindUInt16(const char* name, uint16* value) const;
    status_t FindUInt16(const char* name, int32 index, uint16* value) const;
    status_t ReplaceUInt16(const char* name, uint16 value);
    status_t ReplaceUInt16(const char* name, int32 index, uint16 value);
    bool HasUInt16(const char* name, int32 index = 0) const;
    uint16 GetUInt16(const char* name, uint16 defaultValue) const;
    uint16 GetUInt16(const char* name, int32 index, uint16 defaultValue) const;

    status_t AddInt32(const char* name, int32 value);
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceInt32(const char* name, int32 index, int32 value);
    bool HasInt32(const char* name, int32 index = 0) const;
    int32 GetInt32(const char* name, int32 defaultValue) const;
    int32 GetInt32(const char* name, int32 index, int32 defaultValue) const;

    status_t AddUInt32(const char* name, uint32 value);
    status_t FindUInt32(const char* name, uint32* value) const;
    status_t FindUInt32(const char* name, int32 index, uint32* value) const;
    status_t ReplaceUInt32(const char* name, uint32 value);
    status_t ReplaceUInt32(const char* name, int32 index, uint32 value);
    bool HasUInt32(const char* name, int32 index = 0) const;
    uint32 GetUInt32(const char* name, uint32 defaultValue) const;
    uint32 GetUInt32(const char* name, int32 index, uint32 defaultValue) const;

    status_t AddInt64(const char* name, int64 value);
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t ReplaceInt64(const char* name, int64 value);
    status_t ReplaceInt64(const char* name, int32 index, int64 value);
    bool HasInt64(const char* name, int32 index = 0) const;
    int64 GetInt64(const char* name, int64 defaultValue) const;
    int64 GetInt64(const char* name, int32 index, int64 defaultValue) const;

    status_t AddUInt64(const char* name, uint64 value);
    status_t FindUInt64(const char* name, uint64* value) const;
    status_t FindUInt64(const char* name, int32 index, uint64* value) const;
    status_t ReplaceUInt64(const char* name, uint64 value);
    status_t ReplaceUInt64(const char* name, int32 index, uint64 value);
    bool HasUInt64(const char* name, int32 index = 0) const;
    uint64 GetUInt64(const char* name, uint64 defaultValue) const;
    uint64 GetUInt64(const char* name, int32 index, uint64 defaultValue) const;

    status_t AddFloat(const char* name, float value);
    status_t FindFloat(const char* name, float* value) const;
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t ReplaceFloat(const char* name, float value);
    status_t ReplaceFloat(const char* name, int32 index, float value);
    bool HasFloat(const char* name, int32 index = 0) const;
    float GetFloat(const char* name, float defaultValue) const;
    float GetFloat(const char* name, int32 index, float defaultValue) const;

    status_t AddDouble(const char* name, double value);
    status_t FindDouble(const char* name, double* value) const;
    status_t FindDouble(const char* name, int32 index, double* value) const;
    status_t ReplaceDouble(const char* name, double value);
    status_t ReplaceDouble(const char* name, int32 index, double value);
    bool HasDouble(const char* name, int32 index = 0) const;
    double GetDouble(const char* name, double defaultValue) const;
    double GetDouble(const char* name, int32 index, double defaultValue) const;

    status_t AddRect(const char* name, BRect value);
    status_t FindRect(const char* name, BRect* value) const;
    status_t FindRect(const char* name, int32 index, BRect* value) const;
    status_t ReplaceRect(const char* name, BRect value);
    status_t ReplaceRect(const char* name, int32 index, BRect value);
    bool HasRect(const char* name, int32 index = 0) const;
    BRect GetRect(const char* name, BRect defaultValue) const;
    BRect GetRect(const char* name, int32 index, BRect defaultValue) const;

    status_t AddPoint(const char* name, BPoint value);
    status_t FindPoint(const char* name, BPoint* value) const;
    status_t FindPoint(const char* name, int32 index, BPoint* value) const;
    status_t ReplacePoint(const char* name, BPoint value);
    status_t ReplacePoint(const char* name, int32 index, BPoint value);
    bool HasPoint(const char* name, int32 index = 0) const;
    BPoint GetPoint(const char* name, BPoint defaultValue) const;
    BPoint GetPoint(const char* name, int32 index, BPoint defaultValue) const;

    status_t AddColor(const char* name, rgb_color value);
    status_t FindColor(const char* name, rgb_color* value) const;
    status_t FindColor(const char* name, int32 index, rgb_color* value) const;
    status_t ReplaceColor(const char* name, rgb_color value);
    status_t ReplaceColor(const char* name, int32 index, rgb_color value);
    bool HasColor(const char* name, int32 index = 0) const;
    rgb_color GetColor(const char* name, rgb_color defaultValue) const;
    rgb_color GetColor(const char* name, int32 index, rgb_color defaultValue) const;

    // Pointers are kept as addresses: they mean something only inside the process that added
    // them, and the message does not own what they point to.
    status_t AddPointer(const char* name, const void* value);
    status_t FindPointer(const char* name, void** value) const;
    status_t FindPointer(const char* name, int32 index, void** value) const;
    status_t ReplacePointer(const char* name, const void* value);
    status_t ReplacePointer(const char* name, int32 index, const void* value);
    bool HasPointer(const char* name, int32 index = 0) const;
    void* GetPointer(const char* name, const void* defaultValue = nullptr) const;
    void* GetPointer(const char* name, int32 index, const void* defaultValue) const;

    status_t AddMessenger(const char* name, BMessenger value);
    status_t FindMessenger(const char* name, BMessenger* value) const;
    status_t FindMessenger(const char* name, int32 index, BMessenger* value) const;
    status_t ReplaceMessenger(const char* name, BMessenger value);
    status_t ReplaceMessenger(const char* name, int32 index, BMessenger value);
    bool HasMessenger(const char* name, int32 index = 0) const;

    // Strings are stored with their nul byte; a null string is B_BAD_VALUE.
    status_t AddString(const char* name, const char* value);
    status_t AddString(const char* name, const BString& value);
    status_t FindString(const char* name, const char** value) const;
    status_t FindString(const char* name, int32 index, const char** value) const;
    status_t FindString(const char* name, BString* value) const;
    status_t FindString(const char* name, int32 index, BString* value) const;
    status_t ReplaceString(const char* name, const char* value);
    status_t ReplaceString(const char* name, int32 index, const char* value);
    status_t ReplaceString(const char* name, const BString& value);
    status_t ReplaceString(const char* name, int32 index, const BString& value);
    bool HasString(const char* name, int32 index = 0) const;
    // The returned text points into the message (or is `defaultValue`).
    const char* GetString(const char* name, const char* defaultValue) const;
    const char* GetString(const char* name, int32 index, const char* defaultValue) const;

    // Messages inside messages are stored as copies (without their delivery data). Adding one
    // that would nest deeper than kMaxNesting is B_BAD_VALUE. FindMessage replaces `what` and the
    // fields of `message` and leaves its delivery data alone.
    status_t AddMessage(const char* name, const BMessage* message);
    status_t FindMessage(const char* name, BMessage* message) const;
    status_t FindMessage(const char* name, int32 index, BMessage* message) const;
    status_t ReplaceMessage(const char* name, const BMessage* message);
    status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
    bool HasMessage(const char* name, int32 index = 0) const;

    // Flattenable objects are stored in their flattened form under their TypeCode(); `count` is a
    // hint of how many items the field will hold. FindFlat gives B_BAD_TYPE when the object does
    // not allow the field's type, else whatever the object's Unflatten answers.
    status_t AddFlat(const char* name, const BFlattenable* object, int32 count = 1);
    status_t FindFlat(const char* name, BFlattenable* object) const;
    status_t FindFlat(const char* name, int32 index, BFlattenable* object) const;
    status_t ReplaceFlat(const char* name, const BFlattenable* object);
    status_t ReplaceFlat(const char* name, int32 index, const BFlattenable* object);
    bool HasFlat(const char* name, const BFlattenable* object) const;
    bool HasFlat(const char* name, int32 index, const BFlattenable* object) const;

    // Raw items of any type. In a fixed-size field every item has the size of the first one
    // (B_BAD_VALUE otherwise); `count` is a hint of how many items the field will hold. Find and
    // Has take B_ANY_TYPE for a field of any type.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                     bool isFixedSize = true, int32 count = 1);
    status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* numBytes) const;
    status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
    status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
                         ssize_t numBytes);
    bool HasData(const char* name, type_code type, int32 index = 0) const;

    // --- The byte form (message_format.cpp). Delivery data is never flattened.

    ssize_t FlattenedSize() const;
    // B_BAD_VALUE for a null buffer or a message larger than kMaxFlattenedSize,
    // B_BUFFER_OVERFLOW when `size` is smaller than FlattenedSize().
    [[nodiscard]] status_t Flatten(char* buffer, ssize_t size) const;
    // Writes the whole form to `stream`; `size` (optional) receives the bytes written.
    [[nodiscard]] status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
    // Reads a message from `size` bytes at `buffer`, which must hold exactly one message.
    [[nodiscard]] status_t Unflatten(const char* buffer, ssize_t size);
    // As above, taking the length from the header: only for a buffer known to hold a whole
    // message (one this process flattened); untrusted bytes go through the sized form.
    [[nodiscard]] status_t Unflatten(const char* buffer);
    // Reads the header, then exactly the body it announces, and nothing more. Read errors of the
    // stream are passed on; a stream that ends early is B_BAD_DATA.
    [[nodiscard]] status_t Unflatten(BDataIO* stream);

    // --- Delivery (message_delivery.cpp, with the looper code).

    // True for a message that came out of a looper's queue.
    bool WasDelivered() const;
    // True while a synchronous sender waits for this message's reply.
    bool IsSourceWaiting() const;
    // True for a message sent as a reply.
    bool IsReply() const;
    // Where replies go; invalid when the sender gave nowhere.
    BMessenger ReturnAddress() const;
    status_t SendReply(BMessage* reply, BHandler* replyTo = nullptr,
                       bigtime_t timeout = B_INFINITE_TIMEOUT);
    status_t SendReply(uint32 command, BHandler* replyTo = nullptr);
    status_t SendReply(BMessage* reply, BMessage* replyToReply,
                       bigtime_t sendTimeout = B_INFINITE_TIMEOUT,
                       bigtime_t replyTimeout = B_INFINITE_TIMEOUT);

    // Kit-internal: the delivery data the looper code attaches.
    std::shared_ptr<kit::message_delivery>& _Delivery() { return fDelivery; }
    const std::shared_ptr<kit::message_delivery>& _Delivery() const { return fDelivery; }

private:
    friend class BLooper;
    friend class BMessenger;

    // One named field: its items back to back in `data`.
    struct Field {
        std::string name;
        type_code type = 0;
        uint32 itemSize = 0;  // bytes per item in a fixed-size field; 0 when items vary
        uint8 depth = 0;      // message fields: 1 + the deepest nesting among the items
        std::vector<uint8> data;
        std::vector<uint32> ends;  // fields whose items vary: where each item ends in `data`

        bool IsFixedSize() const { return itemSize != 0; }
        int32 Count() const { return int32(itemSize ? data.size() / itemSize : ends.size()); }
        const uint8* ItemData(int32 index) const;
        size_t ItemSize(int32 index) const;
    };

    Field* _FindField(const char* name);
    const Field* _FindField(const char* name) const;
    struct ItemRef {
        status_t status;
        const uint8* data = nullptr;
        size_t size = 0;
    };
    // The item, after the checks every Find makes; `type` may be B_ANY_TYPE and `out` is the
    // caller's out-parameter, checked only for null.
    ItemRef _FindItem(const char* name, type_code type, int32 index, const void* out) const;
    bool _HasItem(const char* name, type_code type, int32 index) const;
    // `depth` is the nesting of a message item (see _NestingDepth), 0 for other items.
    status_t _AddItem(const char* name, type_code type, const void* data, size_t size,
                      bool fixedSize, int32 countHint = 1, uint8 depth = 0);
    status_t _ReplaceItem(const char* name, type_code type, int32 index, const void* data,
                          size_t size);
    template <typename T>
    status_t _AddValue(const char* name, type_code type, const T& value);
    template <typename T>
    status_t _FindValue(const char* name, type_code type, int32 index, T* value) const;
    template <typename T>
    status_t _ReplaceValue(const char* name, type_code type, int32 index, const T& value);
    void _PrintToStream(int indent) const;

    // How deeply messages nest inside this one (0 when it holds none, 1 when the messages it
    // holds hold none, and so on).
    int32 _NestingDepth() const;
    static void _UpdateDepth(Field& field);

    // Byte-form rules shared by adding and reading (message_format.cpp).
    // The one size of a built-in type's items, or 0 for types whose items vary or are the
    // caller's own.
    static size_t _BuiltInItemSize(type_code type);
    // B_OK when an item may be stored under `type`; for message items `depth` receives their
    // nesting (1 + what they hold), which may be at most `depthLeft`.
    static status_t _CheckItem(type_code type, bool fixedSize, const uint8* data, size_t size,
                               int32 depthLeft, uint8* depth);
    // Reads one whole flattened message of exactly `size` bytes; `fields` null only checks it.
    static status_t _ReadMessage(const uint8* data, size_t size, int32 depthLeft, uint32* what,
                                 std::vector<Field>* fields, uint8* depth);
    // Reads a body (what follows the header).
    static status_t _ReadBody(const uint8* body, size_t size, int32 depthLeft, uint32* what,
                              std::vector<Field>* fields, uint8* depth);
    // Replaces `what` and the fields on success only.
    status_t _UnflattenChecked(const uint8* data, size_t size);
    size_t _FlattenedSize() const;
    void _WriteFlattened(uint8* out, size_t size) const;

    std::vector<Field> fFields;
    std::shared_ptr<kit::message_delivery> fDelivery;
};

// BMessage: typed fields, their errors, and the byte form with its strict reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/app/message.h"
#include "kit/app/message_delivery.h"
#include "kit/app/messenger.h"
#include "kit/storage/path.h"
#include "kit/support/data_io.h"

using kit::message_delivery;

namespace {

using Bytes = std::vector<uint8>;

// --- Hand-built byte forms, written from the layout in docs/message-format.md, so that the reader
// is tested against the documented form rather than against the writer.

uint32 bitwise_crc32(const uint8* p, size_t size) {
    // The register starts as all ones and is inverted at the end, so an empty input gives
    // ~0xFFFFFFFF, which is 0.
    uint32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++) {
        crc ^= p[i];
        // Each round shifts out the lowest bit and mixes in the polynomial only if that bit was
        // set; 0xEDB88320 is the bit-reversed form, which is why the shift goes right.
        for (int k = 0; k < 8; k++) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// Builds byte strings by chaining: the calls append in the order written and return the same
// Writer. Nothing is checked, so a test can write forms that a correct writer would never produce.
struct Writer {
    Bytes bytes;
    Writer& u8(uint8 v) {
        bytes.push_back(v);
        return *this;
    }
    // Integers go out low byte first whatever the host's order: 0x1234 becomes 34 12. u32 builds
    // on this by sending its low half first, so 0x01020304 becomes 04 03 02 01.
    Writer& u16(uint16 v) { return u8(uint8(v)).u8(uint8(v >> 8)); }
    Writer& u32(uint32 v) { return u16(uint16(v)).u16(uint16(v >> 16)); }
    Writer& raw(const void* data, size_t size) {
        auto* p = static_cast<const uint8*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    Writer& raw(const Bytes& more) { return raw(more.data(), more.size()); }
    Writer& text(const char* s) { return raw(s, strlen(s)); }
    // A field's prefix: type, item count, flags, name length and name.
    Writer& field(type_code type, uint32 count, uint8 flags, const char* name) {
        // The name length takes one byte and the name has no nul after it, so names here must stay
        // within 255 bytes. strlen also stops at a nul, so a name with one inside has to be
        // written out by hand.
        return u32(type).u32(count).u8(flags).u8(uint8(strlen(name))).text(name);
    }
};

// The defaults describe a valid header. A test overrides one member to spoil just that part and
// leaves the rest correct.
struct Frame {
    const char* magic = "kmsg";
    uint16 version = 1;
    uint16 flags = 0;
    int64 bodySizeDelta = 0;
    uint32 crcXor = 0;
};

// Header (magic, version, flags, body size, CRC-32 of the body) and body.
Bytes framed(const Bytes& body, Frame frame = {}) {
    // The header takes 4 + 2 + 2 + 4 + 4 = 16 bytes ahead of the body.
    Writer w;
    w.text(frame.magic).u16(frame.version).u16(frame.flags);
    // The sum is done in signed 64 bits so that a delta of -1 works as well as +1: a body of 27
    // bytes can announce 26 or 28.
    w.u32(uint32(int64(body.size()) + frame.bodySizeDelta));
    // The checksum covers the real body even when the announced size is off, and any non-zero
    // crcXor makes it wrong. A fault placed inside the body still gets a matching checksum, so the
    // reader has to find the fault itself.
    w.u32(bitwise_crc32(body.data(), body.size()) ^ frame.crcXor);
    return w.raw(body).bytes;
}

// The field count is passed separately from the field bytes and not derived from them, so that the
// two can be made to disagree.
Bytes body_of(uint32 what, uint32 fieldCount, const Bytes& fields) {
    return Writer().u32(what).u32(fieldCount).raw(fields).bytes;
}

// Relies on FlattenedSize() for the buffer, so a wrong size shows up here as a failed Flatten. The
// check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
Bytes flatten(const BMessage& message) {
    Bytes bytes(size_t(message.FlattenedSize()));
    EXPECT_EQ(message.Flatten(reinterpret_cast<char*>(bytes.data()), ssize_t(bytes.size())), B_OK);
    return bytes;
}

// The size is separate from the vector so that a test can offer just the first bytes of a longer
// form without copying it.
status_t unflatten(BMessage* message, const Bytes& bytes, size_t size) {
    return message->Unflatten(reinterpret_cast<const char*>(bytes.data()), ssize_t(size));
}

status_t unflatten(BMessage* message, const Bytes& bytes) {
    return unflatten(message, bytes, bytes.size());
}

// A fixed-size flattenable of its own type code, to check that fields take foreign objects.
class Pair : public BFlattenable {
public:
    // A code of its own, so that AddFlat and FindFlat cannot fall back on the handling of a
    // built-in type.
    static constexpr type_code kType = 'tPAR';
    int32 a = 0;
    int32 b = 0;
    Pair() = default;
    Pair(int32 a_, int32 b_) : a(a_), b(b_) {}
    bool IsFixedSize() const override { return true; }
    type_code TypeCode() const override { return kType; }
    ssize_t FlattenedSize() const override { return 8; }
    // The two values are copied in host byte order, a at offset 0 and b at offset 4, which
    // Unflatten mirrors.
    status_t Flatten(void* buffer, ssize_t size) const override {
        if (size < 8) return B_BAD_VALUE;
        memcpy(buffer, &a, 4);
        memcpy(static_cast<char*>(buffer) + 4, &b, 4);
        return B_OK;
    }
    status_t Unflatten(type_code code, const void* buffer, ssize_t size) override {
        // Both checks come before the first copy, so refused input leaves a and b as they were.
        if (code != kType || size != 8) return B_BAD_DATA;
        memcpy(&a, buffer, 4);
        memcpy(&b, static_cast<const char*>(buffer) + 4, 4);
        return B_OK;
    }
};

// One message with two items of every kind of field.
BMessage every_kind() {
    // Any change to the fields or values here needs the same change in expect_every_kind, which
    // recomputes each expected value from the item index.
    BMessage m('ever');
    BMessage inner('innr');
    (void)inner.AddString("text", "inside");
    BPath path("/tmp/some folder");
    Pair pair(7, -9);
    // Only its address is stored, and that address outlives the variable once the function
    // returns. Readers of the field may compare the pointer with null but must not follow it.
    int32 fake = 0;
    // Most items depend on i so that mixing up the two indexes is noticed. The integers are large
    // or lie at the edge of their range, so a lost sign or a narrowed value shows: uint64 holds
    // UINT64_MAX and then UINT64_MAX - 1.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(m.AddBool("bool", i == 0), B_OK);
        EXPECT_EQ(m.AddInt8("int8", int8(-100 + i)), B_OK);
        EXPECT_EQ(m.AddUInt8("uint8", uint8(200 + i)), B_OK);
        EXPECT_EQ(m.AddInt16("int16", int16(-30000 + i)), B_OK);
        EXPECT_EQ(m.AddUInt16("uint16", uint16(60000 + i)), B_OK);
        EXPECT_EQ(m.AddInt32("int32", -2000000000 + i), B_OK);
        EXPECT_EQ(m.AddUInt32("uint32", 4000000000u + uint32(i)), B_OK);
        EXPECT_EQ(m.AddInt64("int64", INT64_MIN + i), B_OK);
        EXPECT_EQ(m.AddUInt64("uint64", UINT64_MAX - uint64(i)), B_OK);
        EXPECT_EQ(m.AddFloat("float", 1.5f + float(i)), B_OK);
        EXPECT_EQ(m.AddDouble("double", 3.0 + i), B_OK);
        // The first item is empty and the second holds a two-byte UTF-8 character, so the items
        // differ in length and are not all plain ASCII.
        EXPECT_EQ(m.AddString("string", i == 0 ? "" : "caf\xc3\xa9"), B_OK);
        EXPECT_EQ(m.AddRect("rect", BRect(0, 0, 30 + i, 30.5f)), B_OK);
        EXPECT_EQ(m.AddPoint("point", BPoint(-1.25f, float(i))), B_OK);
        EXPECT_EQ(m.AddColor("color", make_color(1, 2, 3, uint8(i))), B_OK);
        EXPECT_EQ(m.AddPointer("pointer", i == 0 ? nullptr : &fake), B_OK);
        EXPECT_EQ(m.AddMessenger("messenger", BMessenger::_FromTokens(4242, 5 + i, -2)), B_OK);
        EXPECT_EQ(m.AddMessage("message", &inner), B_OK);
        EXPECT_EQ(m.AddFlat("path", &path), B_OK);
        EXPECT_EQ(m.AddFlat("pair", &pair), B_OK);
        // The last argument marks the field as varying in size, which it must be to hold items of
        // 2 and 4 bytes. The explicit lengths leave out the literals' nul.
        EXPECT_EQ(m.AddData("raw", 'tRAW', i == 0 ? "ab" : "cdef", i == 0 ? 2 : 4, false), B_OK);
    }
    return m;
}

void expect_every_kind(const BMessage& m) {
    EXPECT_EQ(m.what, uint32('ever'));
    // Names are counted, not items: 21 names with two items each still give 21.
    EXPECT_EQ(m.CountNames(B_ANY_TYPE), 21);
    for (int32 i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        bool b;
        // An ASSERT, because b has no value to compare if the find fails.
        ASSERT_EQ(m.FindBool("bool", i, &b), B_OK);
        EXPECT_EQ(b, i == 0);
        // In these numeric getters the default, 0, is none of the stored values, so a field that
        // was not found cannot pass for a correct one.
        EXPECT_EQ(m.GetInt8("int8", i, 0), int8(-100 + i));
        EXPECT_EQ(m.GetUInt8("uint8", i, 0), uint8(200 + i));
        EXPECT_EQ(m.GetInt16("int16", i, 0), int16(-30000 + i));
        EXPECT_EQ(m.GetUInt16("uint16", i, 0), uint16(60000 + i));
        EXPECT_EQ(m.GetInt32("int32", i, 0), -2000000000 + i);
        EXPECT_EQ(m.GetUInt32("uint32", i, 0), 4000000000u + uint32(i));
        EXPECT_EQ(m.GetInt64("int64", i, 0), INT64_MIN + i);
        EXPECT_EQ(m.GetUInt64("uint64", i, 0), UINT64_MAX - uint64(i));
        EXPECT_EQ(m.GetFloat("float", i, 0), 1.5f + float(i));
        EXPECT_EQ(m.GetDouble("double", i, 0), 3.0 + i);
        // The default "?" tells a stored empty string from a missing one.
        EXPECT_STREQ(m.GetString("string", i, "?"), i == 0 ? "" : "caf\xc3\xa9");
        EXPECT_EQ(m.GetRect("rect", i, BRect()), BRect(0, 0, 30 + float(i), 30.5f));
        EXPECT_EQ(m.GetPoint("point", i, BPoint()), BPoint(-1.25f, float(i)));
        EXPECT_EQ(m.GetColor("color", i, rgb_color{}), make_color(1, 2, 3, uint8(i)));
        // The default is a non-null address, so item 0 passes only if a null pointer was really
        // stored and found.
        EXPECT_EQ(m.GetPointer("pointer", i, &b) == nullptr, i == 0);
        BMessenger messenger;
        ASSERT_EQ(m.FindMessenger("messenger", i, &messenger), B_OK);
        EXPECT_EQ(messenger, BMessenger::_FromTokens(4242, 5 + i, -2));
        BMessage inner;
        ASSERT_EQ(m.FindMessage("message", i, &inner), B_OK);
        EXPECT_EQ(inner.what, uint32('innr'));
        EXPECT_STREQ(inner.GetString("text", ""), "inside");
        BPath path;
        ASSERT_EQ(m.FindFlat("path", i, &path), B_OK);
        EXPECT_EQ(path, "/tmp/some folder");
        Pair pair;
        ASSERT_EQ(m.FindFlat("pair", i, &pair), B_OK);
        EXPECT_EQ(pair.a, 7);
        EXPECT_EQ(pair.b, -9);
        const void* data;
        ssize_t size;
        ASSERT_EQ(m.FindData("raw", 'tRAW', i, &data, &size), B_OK);
        // The item has no nul at its end, so the string is built from the reported size; this
        // checks the length along with the content.
        EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)),
                  i == 0 ? "ab" : "cdef");
    }
}

TEST(MessageFields, EveryKindOfFieldKeepsItsItemsInMemoryCopiesAndTheByteForm) {
    BMessage original = every_kind();
    expect_every_kind(original);

    // Copy construction and assignment are separate code paths in C++, so each gets its own full
    // check.
    BMessage copy(original);
    expect_every_kind(copy);
    BMessage assigned;
    assigned = original;
    expect_every_kind(assigned);

    BMallocIO stream;
    ssize_t written = 0;
    ASSERT_EQ(original.Flatten(&stream, &written), B_OK);
    EXPECT_EQ(written, original.FlattenedSize());
    EXPECT_EQ(stream.BufferLength(), size_t(written));
    // Writing left the position at the end of the stream, and the read starts from the current
    // position.
    ASSERT_EQ(stream.Seek(0, SEEK_SET), 0);
    BMessage read;
    ASSERT_EQ(read.Unflatten(&stream), B_OK);
    expect_every_kind(read);
    // Reading and writing again gives the same bytes: nothing is lost or reordered.
    EXPECT_EQ(flatten(read), flatten(original));
}

TEST(MessageFields, CopiesAreIndependent) {
    BMessage a('aaaa');
    (void)a.AddString("s", "one");
    // The copy is then changed in two ways, one inside a field both messages have and one by a new
    // field. Storage shared between them would show in a as "two" or as an extra "n".
    BMessage b = a;
    EXPECT_EQ(b.ReplaceString("s", "two"), B_OK);
    (void)b.AddInt32("n", 1);
    EXPECT_STREQ(a.GetString("s", ""), "one");
    EXPECT_FALSE(a.HasInt32("n"));
}

TEST(MessageFields, FailedFindsReportWhyAndLeaveTheOutParameterAlone) {
    BMessage m;
    (void)m.AddInt32("number", 5);
    (void)m.AddString("text", "hello");
    (void)m.AddRect("rect", BRect(1, 2, 3, 4));

    struct Case {
        const char* name;
        int32 index;
        status_t expected;
    };
    // Each row fails for one reason only: "text" exists but holds a string, and "number" has a
    // single item, so index 1 is the first one past its end.
    const Case cases[] = {
        {"missing", 0, B_NAME_NOT_FOUND}, {"text", 0, B_BAD_TYPE},   {"number", 1, B_BAD_INDEX},
        {"number", -1, B_BAD_INDEX},      {nullptr, 0, B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // 77, the default 78 and the stored 5 all differ, so a wrongly written result can be told
        // from an untouched variable and from the returned default.
        int32 number = 77;
        EXPECT_EQ(m.FindInt32(c.name, c.index, &number), c.expected);
        EXPECT_EQ(number, 77);
        EXPECT_EQ(m.GetInt32(c.name, c.index, 78), 78);
        EXPECT_FALSE(m.HasInt32(c.name, c.index));
    }

    // The same rules for the kinds that do more than copy bytes.
    const char* text = "untouched";
    EXPECT_EQ(m.FindString("number", &text), B_BAD_TYPE);
    EXPECT_STREQ(text, "untouched");
    BString string("untouched");
    EXPECT_EQ(m.FindString("text", 1, &string), B_BAD_INDEX);
    EXPECT_EQ(string, "untouched");
    bool flag = true;
    EXPECT_EQ(m.FindBool("rect", &flag), B_BAD_TYPE);
    EXPECT_TRUE(flag);
    // The target starts with a code and a field of its own, and both must survive. This differs
    // from a failed Unflatten, which leaves its message without fields.
    BMessage nested('keep');
    (void)nested.AddInt8("x", 1);
    EXPECT_EQ(m.FindMessage("missing", &nested), B_NAME_NOT_FOUND);
    EXPECT_EQ(nested.what, uint32('keep'));
    EXPECT_TRUE(nested.HasInt8("x"));
    BPath path("/kept");
    EXPECT_EQ(m.FindFlat("number", &path), B_BAD_TYPE);  // BPath does not take int32 items
    EXPECT_EQ(path, "/kept");
    // Recognisable starting values: both outputs must still hold them after the failure, not null
    // and 0.
    const void* data = &m;
    ssize_t size = -5;
    EXPECT_EQ(m.FindData("rect", B_INT32_TYPE, &data, &size), B_BAD_TYPE);
    EXPECT_EQ(data, &m);
    EXPECT_EQ(size, -5);
    // The name, type and index are all good here, so the null output is the only thing left to
    // report.
    EXPECT_EQ(m.FindInt32("number", nullptr), B_BAD_VALUE);
}

TEST(MessageFields, AddsThatWouldBreakAFieldAreRefused) {
    BMessage m;
    (void)m.AddInt32("n", 1);
    // The first add fixed the type of "n"; a later add under that name has to match it.
    EXPECT_EQ(m.AddString("n", "text"), B_BAD_TYPE);
    EXPECT_EQ(m.AddInt32(nullptr, 1), B_BAD_VALUE);
    EXPECT_EQ(m.AddInt32("", 1), B_BAD_VALUE);
    // The two sides of the limit: one character too many is refused, and exactly kMaxNameLength is
    // accepted.
    EXPECT_EQ(m.AddInt32(std::string(BMessage::kMaxNameLength + 1, 'x').c_str(), 1), B_BAD_VALUE);
    EXPECT_EQ(m.AddInt32(std::string(BMessage::kMaxNameLength, 'x').c_str(), 1), B_OK);
    EXPECT_EQ(m.AddString("s", static_cast<const char*>(nullptr)), B_BAD_VALUE);
    EXPECT_EQ(m.AddMessage("m", nullptr), B_BAD_VALUE);
    EXPECT_EQ(m.AddFlat("f", nullptr), B_BAD_VALUE);

    // Raw data under a built-in code must look like what the typed adders store.
    int32 value = 3;
    // An int32 item must have four bytes. The refused add leaves no field behind, since the same
    // name is used again below and must succeed.
    EXPECT_EQ(m.AddData("raw int", B_INT32_TYPE, &value, 3), B_BAD_VALUE);
    // Three bytes of "abc" leave out the nul, so this is no valid string item; the accepted call
    // further down passes 4 and includes it.
    EXPECT_EQ(m.AddData("raw string", B_STRING_TYPE, "abc", 3, false), B_BAD_VALUE);
    EXPECT_EQ(m.AddData("raw message", B_MESSAGE_TYPE, "not a message", 13, false), B_BAD_VALUE);
    // For these built-in codes the fixed-size argument is not held against the caller: the int32
    // is accepted with false, and the string below with the default, which is fixed.
    EXPECT_EQ(m.AddData("raw int", B_INT32_TYPE, &value, 4, false), B_OK);
    EXPECT_EQ(m.GetInt32("raw int", 0), 3);
    EXPECT_EQ(m.AddData("raw string", B_STRING_TYPE, "abc", 4), B_OK);
    EXPECT_STREQ(m.GetString("raw string", ""), "abc");

    // A fixed-size field takes items of its first item's size only; null data is not data.
    EXPECT_EQ(m.AddData("fixed", 'tFIX', "abcd", 4), B_OK);
    EXPECT_EQ(m.AddData("fixed", 'tFIX', "abc", 3), B_BAD_VALUE);
    // The size matches, but the field was made fixed by its first item and this add asks for a
    // varying one.
    EXPECT_EQ(m.AddData("fixed", 'tFIX', "abcd", 4, false), B_BAD_VALUE);
    EXPECT_EQ(m.AddData("fixed", 'tFIX', nullptr, 4), B_BAD_VALUE);
    EXPECT_EQ(m.AddData("empty", 'tFIX', "", 0), B_BAD_VALUE);
    // An empty item is allowed only in a varying field. The type differs from that of the refused
    // add before it, so success also shows that the refusal did not create "empty" with type
    // 'tFIX'.
    EXPECT_EQ(m.AddData("empty", 'tVAR', "", 0, false), B_OK);
    // Three adds to "fixed" were refused after the first one, and none of them may have been
    // counted.
    int32 count = 0;
    EXPECT_EQ(m.GetInfo("fixed", nullptr, &count), B_OK);
    EXPECT_EQ(count, 1);
}

TEST(MessageFields, ReplaceAndRemoveKeepTheOtherItems) {
    BMessage m;
    // Leaves "s" with three strings of different lengths and "n" with 0, 1 and 2, so that each
    // later index has one expected value.
    for (const char* s : {"zero", "one", "two"}) (void)m.AddString("s", s);
    for (int32 i = 0; i < 3; i++) (void)m.AddInt32("n", i);

    // Variable-size items may change their size.
    EXPECT_EQ(m.ReplaceString("s", 1, "a much longer text than before"), B_OK);
    // Item 1 has just grown and item 0 now shrinks from five bytes to two, counting the nul. The
    // items behind them must still be found at their new places.
    EXPECT_EQ(m.ReplaceString("s", 0, "0"), B_OK);
    EXPECT_STREQ(m.GetString("s", 0, ""), "0");
    EXPECT_STREQ(m.GetString("s", 1, ""), "a much longer text than before");
    EXPECT_STREQ(m.GetString("s", 2, ""), "two");
    // Index 3 equals the item count. Replacing there is an error and does not append.
    EXPECT_EQ(m.ReplaceString("s", 3, "x"), B_BAD_INDEX);
    EXPECT_EQ(m.ReplaceInt32("s", 0, 1), B_BAD_TYPE);
    EXPECT_EQ(m.ReplaceInt32("missing", 1), B_NAME_NOT_FOUND);
    EXPECT_EQ(m.ReplaceData("n", B_INT32_TYPE, 0, "ab", 2), B_BAD_VALUE);

    // Later items move down by one: "0", the long text and "two" become "0" and "two", and index 2
    // stops existing.
    EXPECT_EQ(m.RemoveData("s", 1), B_OK);
    EXPECT_STREQ(m.GetString("s", 0, ""), "0");
    EXPECT_STREQ(m.GetString("s", 1, ""), "two");
    EXPECT_FALSE(m.HasString("s", 2));
    const void* data;
    ssize_t size;
    ASSERT_EQ(m.FindData("s", B_STRING_TYPE, 1, &data, &size), B_OK);
    // Three letters and the nul. A removal that cut at the wrong byte would give another size even
    // if the text still read correctly.
    EXPECT_EQ(size, 4);
    BMessage read;
    // A round trip also shows that the item sizes kept inside the message still agree with its
    // data after the edits, since the reader is strict about both.
    ASSERT_EQ(unflatten(&read, flatten(m)), B_OK);
    EXPECT_STREQ(read.GetString("s", 1, ""), "two");
    EXPECT_EQ(m.RemoveData("n", 0), B_OK);
    EXPECT_EQ(m.GetInt32("n", 0, -1), 1);
    EXPECT_EQ(m.GetInt32("n", 1, -1), 2);
    // Two items are left after the removal, so index 2 is now one past the end.
    EXPECT_EQ(m.RemoveData("n", 2), B_BAD_INDEX);

    // Removing the last item removes the field.
    EXPECT_EQ(m.RemoveData("s", 0), B_OK);
    // Index 0 again, because "two" moved down when "0" was removed.
    EXPECT_EQ(m.RemoveData("s", 0), B_OK);
    type_code type;
    EXPECT_EQ(m.GetInfo("s", &type), B_NAME_NOT_FOUND);
    EXPECT_EQ(m.RemoveName("n"), B_OK);
    EXPECT_EQ(m.RemoveName("n"), B_NAME_NOT_FOUND);
    EXPECT_TRUE(m.IsEmpty());
}

TEST(MessageFields, FieldsKeepTheirFirstAddOrderThroughTheByteForm) {
    BMessage m;
    const char* names[] = {"zebra", "apple", "mango", "kiwi"};
    for (const char* name : names) (void)m.AddInt32(name, 1);
    (void)m.AddInt32("apple", 2);  // a second item does not move its field
    (void)m.AddString("text", "t");
    // Taken from the middle, so the fields behind it have to close the gap without changing their
    // order.
    EXPECT_EQ(m.RemoveName("mango"), B_OK);

    BMessage read;
    ASSERT_EQ(unflatten(&read, flatten(m)), B_OK);
    const char* expected[] = {"zebra", "apple", "kiwi", "text"};
    // The same checks run on the edited message and on the one read back, so neither the removal
    // nor the byte form may reorder fields.
    for (BMessage* message : {&m, &read}) {
        for (int32 i = 0; i < 4; i++) {
            const char* name;
            type_code type;
            int32 count;
            ASSERT_EQ(message->GetInfo(B_ANY_TYPE, i, &name, &type, &count), B_OK);
            EXPECT_STREQ(name, expected[i]);
            // "apple" at index 1 is the only field that was given a second item.
            EXPECT_EQ(count, i == 1 ? 2 : 1);
        }
        const char* name;
        type_code type;
        EXPECT_EQ(message->GetInfo(B_ANY_TYPE, 4, &name, &type), B_BAD_INDEX);
        // With a specific type the index counts only fields of that type: "text" is fourth overall
        // but number 0 among the strings.
        ASSERT_EQ(message->GetInfo(B_STRING_TYPE, 0, &name, &type), B_OK);
        EXPECT_STREQ(name, "text");
        // When no field has the type at all the error is B_BAD_TYPE, unlike the index past the end
        // above.
        EXPECT_EQ(message->GetInfo(B_DOUBLE_TYPE, 0, &name, &type), B_BAD_TYPE);
        // Four int32 items are stored, but "apple" holds two of them, so there are three names.
        EXPECT_EQ(message->CountNames(B_INT32_TYPE), 3);
    }
}

TEST(MessageFields, MakeEmptyKeepsTheCodeAndTheDeliveryData) {
    BMessage m('what');
    (void)m.AddInt32("n", 1);
    m._Delivery() = std::make_shared<message_delivery>();
    m._Delivery()->isReply = true;
    BMessage copy = m;
    // Comparing shared pointers compares addresses: the copy refers to the same delivery object
    // and not to a duplicate.
    EXPECT_EQ(copy._Delivery(), m._Delivery());

    m.MakeEmpty();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.what, uint32('what'));
    EXPECT_TRUE(m._Delivery() != nullptr);

    // Delivery data never travels in the byte form, and reading one leaves it in place.
    BMessage read;
    // copy still has its delivery data at this point, so a null result in read means the byte form
    // left it out.
    ASSERT_EQ(unflatten(&read, flatten(copy)), B_OK);
    EXPECT_EQ(read._Delivery(), nullptr);
    ASSERT_EQ(unflatten(&m, flatten(BMessage('othr'))), B_OK);
    EXPECT_TRUE(m._Delivery() != nullptr);
}

TEST(MessageFields, NestedMessagesNestUpToTheLimit) {
    // Build the deepest message allowed, one level at a time.
    BMessage deepest('lvl0');
    for (int32 level = 1; level <= BMessage::kMaxNesting; level++) {
        // Adding the level gives each message its own code, which lets the walk below tell the
        // levels apart.
        BMessage outer(uint32('lvl0') + uint32(level));
        ASSERT_EQ(outer.AddMessage("inner", &deepest), B_OK) << level;
        // outer already holds the previous message as an item, so overwriting deepest here must
        // not disturb it. After the loop, deepest has kMaxNesting messages below it, and the
        // innermost is the empty 'lvl0'.
        deepest = outer;
    }
    BMessage tooDeep;
    EXPECT_EQ(tooDeep.AddMessage("inner", &deepest), B_BAD_VALUE);

    BMessage read;
    ASSERT_EQ(unflatten(&read, flatten(deepest)), B_OK);
    // Follows the "inner" items from the outside in, so the expected codes count down from
    // kMaxNesting to 0.
    BMessage walk = read;
    for (int32 level = BMessage::kMaxNesting; level > 0; level--) {
        ASSERT_EQ(walk.what, uint32('lvl0') + uint32(level));
        BMessage inner;
        ASSERT_EQ(walk.FindMessage("inner", &inner), B_OK);
        walk = inner;
    }
    EXPECT_EQ(walk.what, uint32('lvl0'));
    EXPECT_TRUE(walk.IsEmpty());

    // Removing the deep item makes room again.
    EXPECT_EQ(read.RemoveName("inner"), B_OK);
    // tooDeep refused a message earlier and must still be usable. With its item gone, read has
    // nothing nested inside it and fits.
    EXPECT_EQ(tooDeep.AddMessage("inner", &read), B_OK);

    // A hand-built form one level deeper than allowed is refused by the reader as well.
    Bytes bytes = flatten(deepest);
    Writer item;
    // Writing the item by hand goes round the check in AddMessage, so only the reader's own limit
    // can refuse it. The nested form is stored as an ordinary varying item, its size followed by
    // its bytes.
    item.field(B_MESSAGE_TYPE, 1, 0, "inner").u32(uint32(bytes.size())).raw(bytes);
    EXPECT_EQ(unflatten(&read, framed(body_of('deep', 1, item.bytes))), B_BAD_DATA);
}

TEST(MessageFields, PrintToStreamShowsEveryField) {
    // PrintToStream writes to standard output, so the capture has to begin before the call and be
    // collected before anything is checked.
    testing::internal::CaptureStdout();
    every_kind().PrintToStream();
    std::string out = testing::internal::GetCapturedStdout();
    // Index 1 of "int32" was stored as -2000000000 + 1, hence -1999999999. The four bytes of
    // 'tRAW' are the second item, "cdef".
    for (const char* expected :
         {"BMessage('ever')", "bool[0] = bool(true)", "int32[1] = int32(-1999999999)",
          "string[1] = string(\"caf\xc3\xa9\")", "rect[0] = BRect(l:0, t:0, r:30, b:30.5)",
          "message[0] = BMessage('innr')", "text = string(\"inside\")", "'tRAW' (4 bytes)"}) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    }
}

// --- The byte form

TEST(MessageFormat, LayoutIsTheDocumentedOne) {
    BMessage m('abcd');
    (void)m.AddInt32("n", 5);
    (void)m.AddString("s", "hi");

    Writer fields;
    // Flag 0x01 marks a fixed-size field, which stores one item size for the whole field and then
    // the items back to back.
    fields.field(B_INT32_TYPE, 1, 0x01, "n").u32(4).u32(5);
    // Without the flag each item carries its own size. Here it is 3, for "hi" and its nul. The two
    // fields take 19 and 18 bytes, so the body has 8 + 37 = 45 and the whole form 61.
    fields.field(B_STRING_TYPE, 1, 0x00, "s").u32(3).raw("hi", 3);
    Bytes expected = framed(body_of('abcd', 2, fields.bytes));
    // Checked first, because flatten() takes the size of its buffer from the same call.
    ASSERT_EQ(m.FlattenedSize(), ssize_t(expected.size()));
    EXPECT_EQ(flatten(m), expected);
}

TEST(MessageFormat, FlattenChecksItsBuffer) {
    BMessage m;
    (void)m.AddString("s", "text");
    std::vector<char> buffer(size_t(m.FlattenedSize()));
    // One byte short is already an overflow, while a buffer of exactly the right size is accepted
    // below.
    EXPECT_EQ(m.Flatten(buffer.data(), ssize_t(buffer.size()) - 1), B_BUFFER_OVERFLOW);
    // The casts choose between the buffer and the stream overload, as a bare null would fit both.
    // The generous size leaves the null pointer as the only fault.
    EXPECT_EQ(m.Flatten(static_cast<char*>(nullptr), 1000), B_BAD_VALUE);
    EXPECT_EQ(m.Flatten(static_cast<BDataIO*>(nullptr)), B_BAD_VALUE);
    ASSERT_EQ(m.Flatten(buffer.data(), ssize_t(buffer.size())), B_OK);

    // A stream that takes only part of the bytes makes the flatten fail.
    char small[8];
    // Eight bytes cannot even hold the 16-byte header. The test asks for some error and does not
    // fix which one.
    BMemoryIO full(small, sizeof(small));
    EXPECT_NE(m.Flatten(&full), B_OK);
}

TEST(MessageFormat, StreamReadsTakeExactlyOneMessage) {
    BMessage first('1st_');
    (void)first.AddString("s", "first");
    BMessage second('2nd_');
    (void)second.AddDouble("d", 2.5);
    BMallocIO stream;
    ASSERT_EQ(first.Flatten(&stream), B_OK);
    ASSERT_EQ(second.Flatten(&stream), B_OK);
    ASSERT_EQ(stream.Seek(0, SEEK_SET), 0);

    BMessage read;
    ASSERT_EQ(read.Unflatten(&stream), B_OK);
    EXPECT_EQ(read.what, uint32('1st_'));
    // The reader must stop at the end of the first message. Had it read ahead, the second message
    // could not be read from the same stream.
    EXPECT_EQ(stream.Position(), first.FlattenedSize());
    // The same object is used again, so the "s" field from the first read has to be gone
    // afterwards.
    ASSERT_EQ(read.Unflatten(&stream), B_OK);
    EXPECT_EQ(read.what, uint32('2nd_'));
    EXPECT_EQ(read.GetDouble("d", 0), 2.5);
    EXPECT_FALSE(read.HasString("s"));
    // Reading at the end of the stream counts as bad data, and the fields from the last good read
    // are dropped as well.
    EXPECT_EQ(read.Unflatten(&stream), B_BAD_DATA);  // at the end
    EXPECT_TRUE(read.IsEmpty());
}

TEST(MessageFormat, UnsizedUnflattenTakesTheLengthFromTheHeader) {
    BMessage m('unsz');
    (void)m.AddInt64("n", 1);
    Bytes bytes = flatten(m);
    // This overload is given no length, so the buffer must hold everything its header announces.
    // Bytes beyond that do no harm, unlike in the sized form.
    bytes.resize(bytes.size() + 10, 0xEE);  // what follows the message is not read
    BMessage read;
    ASSERT_EQ(read.Unflatten(reinterpret_cast<const char*>(bytes.data())), B_OK);
    EXPECT_EQ(read.GetInt64("n", 0), 1);
    // Spoils the first byte of the magic, so the form is refused at its very start.
    bytes[0] = 'X';
    EXPECT_EQ(read.Unflatten(reinterpret_cast<const char*>(bytes.data())), B_BAD_DATA);
    EXPECT_EQ(read.Unflatten(static_cast<const char*>(nullptr)), B_BAD_VALUE);
}

// Every way of reading must refuse the input and leave the message without fields.
void expect_refused(const Bytes& bytes, size_t size) {
    // The message starts with a field so that IsEmpty() proves the reader cleared it. The field is
    // added again before the stream read because the first refusal has already removed it.
    BMessage message;
    (void)message.AddString("before", "x");
    EXPECT_EQ(unflatten(&message, bytes, size), B_BAD_DATA);
    EXPECT_TRUE(message.IsEmpty());

    (void)message.AddString("before", "x");
    BMemoryIO stream(bytes.data(), size);
    // The exact code is left open, as a stream that ends early may report another error than a
    // malformed buffer.
    EXPECT_NE(message.Unflatten(&stream), B_OK);
    EXPECT_TRUE(message.IsEmpty());
}

TEST(MessageFormat, EveryTruncationAndEveryBitFlipIsRefused) {
    Bytes valid = flatten(every_kind());
    // Runs from no bytes at all up to one byte short of the whole form, which covers cuts inside
    // the header, inside prefixes and inside items.
    for (size_t size = 0; size < valid.size(); size++) {
        SCOPED_TRACE(size);
        expect_refused(valid, size);
    }
    // The sized form wants exactly one message: no trailing bytes either.
    Bytes longer = valid;
    // Goes straight to the sized form and not through expect_refused: a stream holding the same
    // bytes would be accepted, since it takes one message and leaves the rest.
    longer.push_back(0);
    BMessage read;
    EXPECT_EQ(unflatten(&read, longer), B_BAD_DATA);

    for (size_t bit = 0; bit < valid.size() * 8; bit++) {
        Bytes flipped = valid;
        // Picks the byte and then the bit within it: bit 19 is in byte 2 with mask 1 << 3, or 8.
        flipped[bit / 8] ^= uint8(1u << (bit % 8));
        BMessage message;
        // A CRC-32 catches every single-bit error in the body, and flips in the header hit one of
        // its own fields. ASSERT stops at the first miss, which keeps a broken reader from
        // printing thousands of failures.
        ASSERT_NE(unflatten(&message, flipped), B_OK) << "bit " << bit;
        ASSERT_TRUE(message.IsEmpty());
    }
}

TEST(MessageFormat, MalformedFormsAreRefused) {
    const Bytes int32Field = Writer().field(B_INT32_TYPE, 1, 1, "n").u32(4).u32(5).bytes;
    const Bytes stringField = Writer().field(B_STRING_TYPE, 1, 0, "s").u32(3).raw("hi", 3).bytes;
    // An empty message of 24 bytes whose checksum is off by one bit. The outer frame gets a
    // correct checksum over these bytes, so the fault is found only if the nested form is checked
    // too.
    const Bytes badInner = framed(body_of(0, 0, {}), Frame{.crcXor = 1});
    // Each row should carry a single fault. Since framed() computes the checksum after a body
    // fault has been put in, those rows reach the check they are named after and do not stop at
    // the checksum.
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The huge values aim at 32-bit arithmetic: 0x40000000 items of 4 bytes make 2^32, which wraps
    // to 0 and would seem to fit. An item size of 0xFFFFFFF0 can wrap in the same way once an
    // offset is added. Field flags of 3 set the known fixed-size bit plus one that has no meaning.
    const Case cases[] = {
        {"wrong magic", framed(body_of(0, 1, int32Field), Frame{.magic = "kmsh"})},
        {"other version", framed(body_of(0, 1, int32Field), Frame{.version = 2})},
        {"header flags set", framed(body_of(0, 1, int32Field), Frame{.flags = 1})},
        {"body size past the end", framed(body_of(0, 1, int32Field), Frame{.bodySizeDelta = 1})},
        {"body size short of the end",
         framed(body_of(0, 1, int32Field), Frame{.bodySizeDelta = -1})},
        {"bad checksum", framed(body_of(0, 1, int32Field), Frame{.crcXor = 0x80000000u})},
        {"body too short for its counts", framed(Writer().u32(0).bytes)},
        {"more fields than present", framed(body_of(0, 2, int32Field))},
        {"huge field count", framed(body_of(0, 0xFFFFFFFFu, int32Field))},
        {"bytes after the last field", framed(body_of(0, 1, Writer().raw(int32Field).u8(0).bytes))},
        {"no items", framed(body_of(0, 1, Writer().field('tRAW', 0, 0, "n").bytes))},
        {"huge fixed item count",
         framed(body_of(0, 1, Writer().field('tRAW', 0x40000000u, 1, "n").u32(4).u32(5).bytes))},
        {"huge varying item count",
         framed(body_of(0, 1, Writer().field('tRAW', 0xFFFFFFFFu, 0, "n").u32(0).bytes))},
        {"huge item size",
         framed(body_of(0, 1, Writer().field('tRAW', 1, 0, "n").u32(0xFFFFFFF0u).u32(0).bytes))},
        {"fixed items of size zero",
         framed(body_of(0, 1, Writer().field('tRAW', 1, 1, "n").u32(0).bytes))},
        {"unknown field flags",
         framed(body_of(0, 1, Writer().field('tRAW', 1, 3, "n").u32(1).u8(0).bytes))},
        {"empty name", framed(body_of(0, 1, Writer().field('tRAW', 1, 1, "").u32(1).u8(0).bytes))},
        {"nul inside a name",
         framed(body_of(
             0, 1, Writer().u32('tRAW').u32(1).u8(1).u8(3).raw("a\0b", 3).u32(1).u8(0).bytes))},
        {"the same name twice",
         framed(body_of(0, 2, Writer().raw(int32Field).raw(int32Field).bytes))},
        {"int32 items of three bytes",
         framed(body_of(0, 1, Writer().field(B_INT32_TYPE, 1, 1, "n").u32(3).raw("abc", 3).bytes))},
        {"int32 items of varying size",
         framed(body_of(0, 1, Writer().field(B_INT32_TYPE, 1, 0, "n").u32(4).u32(5).bytes))},
        {"string without its nul",
         framed(body_of(0, 1, Writer().field(B_STRING_TYPE, 1, 0, "s").u32(2).raw("hi", 2).bytes))},
        {"strings of fixed size",
         framed(body_of(0, 1, Writer().field(B_STRING_TYPE, 1, 1, "s").u32(3).raw("hi", 3).bytes))},
        {"nested message with a bad checksum", framed(body_of(0, 1,
                                                              Writer()
                                                                  .field(B_MESSAGE_TYPE, 1, 0, "m")
                                                                  .u32(uint32(badInner.size()))
                                                                  .raw(badInner)
                                                                  .bytes))},
        {"nested bytes that are no message",
         framed(
             body_of(0, 1, Writer().field(B_MESSAGE_TYPE, 1, 0, "m").u32(3).raw("abc", 3).bytes))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(c.bytes, c.bytes.size());
    }

    // The same builder makes forms that are accepted, so the refusals above are for their faults.
    const Bytes goodInner = framed(body_of('in__', 1, stringField));
    BMessage read;
    ASSERT_EQ(unflatten(&read, framed(body_of('ok__', 2,
                                              Writer()
                                                  .raw(int32Field)
                                                  .field(B_MESSAGE_TYPE, 1, 0, "m")
                                                  .u32(uint32(goodInner.size()))
                                                  .raw(goodInner)
                                                  .bytes))),
              B_OK);
    EXPECT_EQ(read.GetInt32("n", 0), 5);
    BMessage inner;
    ASSERT_EQ(read.FindMessage("m", &inner), B_OK);
    EXPECT_STREQ(inner.GetString("s", ""), "hi");
}

TEST(MessageFormat, TheReaderTakesAtMostTheLargestFieldCount) {
    // Makes the smallest fields possible, one empty varying item each, so that the count is what
    // reaches a limit. Each takes 20 bytes: a 10-byte prefix, a 6-byte name and a 4-byte size.
    auto many_fields = [](uint32 count) {
        Writer fields;
        for (uint32 i = 0; i < count; i++) {
            char name[8];
            // The names have to differ because repeated names are refused. "f" with five hex
            // digits and the nul takes 7 of the 8 bytes, for any index up to 0xFFFFF.
            snprintf(name, sizeof(name), "f%05x", unsigned(i));
            fields.field('tRAW', 1, 0, name).u32(0);
        }
        return framed(body_of(0, count, fields.bytes));
    };
    BMessage message;
    // Exactly the limit must be accepted, so that the refusal of one more below is due to the
    // count alone.
    ASSERT_EQ(unflatten(&message, many_fields(uint32(BMessage::kMaxFields))), B_OK);
    EXPECT_EQ(message.CountNames(B_ANY_TYPE), int32(BMessage::kMaxFields));
    EXPECT_EQ(unflatten(&message, many_fields(uint32(BMessage::kMaxFields) + 1)), B_BAD_DATA);
}

// A stream that serves a header and then zeros without end.
class EndlessStream : public BDataIO {
public:
    // The stream owns its header, so a test can use the same bytes again after building it.
    explicit EndlessStream(Bytes header) : fHeader(std::move(header)) {}
    ssize_t Read(void* buffer, size_t size) override {
        auto* out = static_cast<uint8*>(buffer);
        // fRead keeps counting across calls: it selects the next header byte first, and later
        // tells the test how much was asked for in total. Each read is served in full, so only the
        // reader's own limits can end it.
        for (size_t i = 0; i < size; i++, fRead++)
            out[i] = fRead < fHeader.size() ? fHeader[fRead] : 0;
        return ssize_t(size);
    }
    ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }
    size_t fRead = 0;

private:
    Bytes fHeader;
};

TEST(MessageFormat, AHeaderAnnouncingTooMuchIsRefusedWithoutReadingIt) {
    // The body size leaves room for the 16 header bytes, so the whole form has exactly the largest
    // allowed size. It is refused here because the body is missing, not for its size.
    Bytes largest =
        Writer().text("kmsg").u16(1).u16(0).u32(BMessage::kMaxFlattenedSize - 16).u32(0).bytes;
    expect_refused(largest, largest.size());
    // The full limit is announced for the body alone, which puts the whole form 16 bytes over.
    Bytes tooBig =
        Writer().text("kmsg").u16(1).u16(0).u32(BMessage::kMaxFlattenedSize).u32(0).bytes;
    expect_refused(tooBig, tooBig.size());

    BMessage message;
    EndlessStream endless(tooBig);
    EXPECT_EQ(message.Unflatten(&endless), B_BAD_DATA);
    // 4 + 2 + 2 + 4 + 4 bytes. The size must be rejected before any of the body is requested.
    EXPECT_EQ(endless.fRead, 16u);  // the header alone
    EndlessStream zeros(largest);
    EXPECT_EQ(message.Unflatten(&zeros), B_BAD_DATA);  // the checksum does not match
    // 16 header bytes and kMaxFlattenedSize - 16 of body: the reader takes all that was announced
    // and not a byte more.
    EXPECT_EQ(zeros.fRead, BMessage::kMaxFlattenedSize);
}

}  // namespace

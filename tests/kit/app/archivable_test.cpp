// Archiving: the class name written into an archive, and rebuilding objects by that name through
// the Instantiate functions this test executable exports.
#include <gtest/gtest.h>

#include <memory>

#include "kit/app/archivable.h"
#include "kit/app/message.h"

// At namespace scope and defined out of line, so the executable exports their Instantiate under
// the plain mangled names that find_instantiation_func builds.
class ArchiveProbe : public BArchivable {
public:
    explicit ArchiveProbe(int32 value) : fValue(value) {}
    // An archive without "value" yields -1, a number none of the tests store, so a lost field
    // cannot pass for a real one.
    explicit ArchiveProbe(BMessage* from)
        : BArchivable(from), fValue(from->GetInt32("value", -1)) {}
    static BArchivable* Instantiate(BMessage* from);
    status_t Archive(BMessage* into, bool deep = true) const override;
    int32 Value() const { return fValue; }

private:
    int32 fValue;
};

BArchivable* ArchiveProbe::Instantiate(BMessage* from) {
    // The name check comes before construction, so an archive of another class gives null rather
    // than a probe with a default value. On success the caller gets a new object to delete.
    return validate_instantiation(from, "ArchiveProbe") ? new ArchiveProbe(from) : nullptr;
}

status_t ArchiveProbe::Archive(BMessage* into, bool deep) const {
    // The base call writes the class item and rejects a null archive. "value" is added only after
    // it succeeds, so a later B_OK cannot hide its error.
    status_t status = BArchivable::Archive(into, deep);
    if (status == B_OK && into) status = into->AddInt32("value", fValue);
    return status;
}

// A derived class without an Instantiate of its own.
class DerivedProbe : public ArchiveProbe {
public:
    DerivedProbe() : ArchiveProbe(3) {}
};

namespace archive_space {

class Spaced : public BArchivable {
public:
    static BArchivable* Instantiate(BMessage* from);
};

BArchivable* Spaced::Instantiate(BMessage* from) {
    return validate_instantiation(from, "archive_space::Spaced") ? new Spaced : nullptr;
}

}  // namespace archive_space

namespace {

TEST(Archivable, ArchiveNamesTheMostDerivedClass) {
    BMessage archive;
    ASSERT_EQ(ArchiveProbe(12).Archive(&archive), B_OK);
    EXPECT_STREQ(archive.GetString("class", ""), "ArchiveProbe");
    EXPECT_EQ(archive.GetInt32("value", 0), 12);

    BMessage derived;
    // Binding the temporary to a const reference keeps it alive to the end of the test. The static
    // type is ArchiveProbe, so the expected "DerivedProbe" can only come from the object's
    // run-time type.
    const ArchiveProbe& asBase = DerivedProbe();
    ASSERT_EQ(asBase.Archive(&derived), B_OK);
    EXPECT_STREQ(derived.GetString("class", ""), "DerivedProbe");

    BMessage spaced;
    ASSERT_EQ(archive_space::Spaced().Archive(&spaced), B_OK);
    EXPECT_STREQ(spaced.GetString("class", ""), "archive_space::Spaced");

    EXPECT_EQ(ArchiveProbe(1).Archive(nullptr), B_BAD_VALUE);
}

TEST(Archivable, ValidateInstantiationLooksAtEveryClassItem) {
    BMessage archive;
    (void)archive.AddString("class", "TrayView");
    (void)archive.AddString("class", "BView");
    EXPECT_TRUE(validate_instantiation(&archive, "TrayView"));
    EXPECT_TRUE(validate_instantiation(&archive, "BView"));
    // "Tray" is a prefix of the stored "TrayView", so this holds only if whole names are compared.
    EXPECT_FALSE(validate_instantiation(&archive, "Tray"));
    EXPECT_FALSE(validate_instantiation(&archive, nullptr));
    EXPECT_FALSE(validate_instantiation(nullptr, "TrayView"));
    BMessage nameless;
    EXPECT_FALSE(validate_instantiation(&nameless, "TrayView"));
}

TEST(Archivable, InstantiateObjectRebuildsThroughTheExportedInstantiate) {
    BMessage archive;
    ASSERT_EQ(ArchiveProbe(41).Archive(&archive), B_OK);
    // Through the byte form, as an archive handed to another process travels.
    std::vector<char> bytes(size_t(archive.FlattenedSize()));
    ASSERT_EQ(archive.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
    BMessage read;
    ASSERT_EQ(read.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK);

    // The unique_ptr takes over the new object. The cast gives null for a null result and for an
    // object of another class alike, so the one assertion on probe covers both.
    std::unique_ptr<BArchivable> object(instantiate_object(&read));
    auto* probe = dynamic_cast<ArchiveProbe*>(object.get());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->Value(), 41);

    BMessage spacedArchive;
    ASSERT_EQ(archive_space::Spaced().Archive(&spacedArchive), B_OK);
    std::unique_ptr<BArchivable> spaced(instantiate_object(&spacedArchive));
    EXPECT_NE(dynamic_cast<archive_space::Spaced*>(spaced.get()), nullptr);
}

TEST(Archivable, InstantiateObjectGivesNullWhenNothingCanRebuildTheArchive) {
    BMessage derived;
    ASSERT_EQ(DerivedProbe().Archive(&derived), B_OK);  // no DerivedProbe::Instantiate exists
    // The inherited ArchiveProbe::Instantiate does not stand in here: it is exported under the
    // base's name and accepts only archives that name "ArchiveProbe".
    EXPECT_EQ(instantiate_object(&derived), nullptr);

    BMessage nameless;
    (void)nameless.AddInt32("value", 1);
    EXPECT_EQ(instantiate_object(&nameless), nullptr);
    EXPECT_EQ(instantiate_object(nullptr), nullptr);

    BMessage base;
    (void)base.AddString("class", "BArchivable");
    EXPECT_EQ(instantiate_object(&base), nullptr);  // found, but the base is never rebuilt

    // Each entry breaks the form of identifiers joined by "::", for example by a leading digit, an
    // empty part, template arguments or a space. None may resolve, even where the text contains a
    // real class name.
    for (const char* name : {"", "1Probe", "ArchiveProbe::", "::ArchiveProbe", "Box<int>",
                             "Archive Probe", "(anonymous namespace)::Hidden"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(find_instantiation_func(name), nullptr);
    }
    EXPECT_EQ(find_instantiation_func(nullptr), nullptr);
    // Comparing addresses shows that the lookup found this very function, not just some function.
    EXPECT_EQ(find_instantiation_func("ArchiveProbe"), &ArchiveProbe::Instantiate);
}

}  // namespace

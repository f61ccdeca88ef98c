// Archiving: objects that write themselves into a message and are rebuilt from one, possibly in
// another process, by the name of their class.
//
// An archive names its class in the string field "class". To be rebuilt by name, a class has a
// public static `Instantiate(BMessage*)` returning a new object (or null when the archive is not
// its own, see validate_instantiation), and the program file exports its symbols (the kit's
// programs and tests are linked with exported symbols), so that instantiate_object can find it.
#pragma once

#include "kit/support/support_defs.h"

class BMessage;

class BArchivable {
public:
    BArchivable() = default;
    // Nothing of the base is kept in an archive; derived classes read their own fields.
    explicit BArchivable(BMessage* from);
    virtual ~BArchivable();

    // Adds the string "class" with the name of the object's most derived class (as C++ spells it,
    // "TrayView" or "ns::Widget"). Derived classes call this first, then add their own fields;
    // `deep` asks them to archive the objects they own as well. B_BAD_VALUE for a null `into`.
    virtual status_t Archive(BMessage* into, bool deep = true) const;
    // The base is never rebuilt on its own: always null.
    static BArchivable* Instantiate(BMessage* from);
};

// True when `from` is non-null and one of its "class" items is `className`.
bool validate_instantiation(BMessage* from, const char* className);

using instantiation_func = BArchivable* (*)(BMessage*);

// The exported `className::Instantiate(BMessage*)` of the running program, or null when the
// program has none (or the name is not a plain, possibly namespaced, class name).
instantiation_func find_instantiation_func(const char* className);

// Rebuilds an object from an archive through the Instantiate of its first "class" item. Null when
// the archive is null, names no class, names one without an exported Instantiate, or that
// Instantiate refuses it. The caller owns the result.
BArchivable* instantiate_object(BMessage* from);

// The D-Bus library, libsystemd's sd-bus, loaded when the program first uses it rather than when
// it starts: only a tray item that finds a session bus talks to one, and the library with its
// own (compression, cryptography) would cost every process of the program some 800 kB of memory.
// Every sd-bus function the kit calls is defined here and forwards to the library's own, looked
// up in it on first use; a variadic one forwards to its va_list form. Where the library cannot
// be loaded the calls fail with -ENOSYS (pointers come back null), so that a bus is never
// opened, and the reason is said once on standard error.
#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace {

// The handle is a function-local static: the first caller loads the library, and other threads
// arriving meanwhile wait for it. A failed load is remembered as null, so it is neither tried nor
// reported again. The library is not closed, because the function pointers looked up in it are
// kept for the life of the process.
void* library() {
    static void* const handle = [] {
        // RTLD_NOW binds the library's symbols at once, so one that cannot be bound makes the load
        // fail here rather than in the middle of a later call. RTLD_LOCAL keeps its names out of
        // the symbol lookups of libraries loaded afterwards.
        void* h = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!h) std::fprintf(stderr, "D-Bus: cannot load libsystemd.so.0: %s\n", dlerror());
        return h;
    }();
    return handle;
}

// Looks the name up through the library's own handle, which finds the real function and not the
// forwarder of the same name defined here. The cast gives it the type the caller took from the
// sd-bus header.
template <typename Function>
Function* resolve(const char* name) {
    void* handle = library();
    // The null check matters: to dlsym a null handle means the default search through the whole
    // program, which could find the forwarder itself and make it call itself without end.
    return handle ? reinterpret_cast<Function*>(dlsym(handle, name)) : nullptr;
}

}  // namespace

// The vtables' format marker: the library only asks that it be there.
extern "C" const unsigned sd_bus_object_vtable_format = 242;

// Defines one forwarder. `params` and `args` bring their own parentheses, so `real args` expands
// to a call. The signature must agree with the header's declaration, or the file does not compile.
// Each forwarder has its own static pointer, so the lookup is done once per function, and a null
// result is kept too.
#define FORWARD(fallback, result, name, params, args)             \
    extern "C" result name params {                               \
        static auto* const real = resolve<decltype(name)>(#name); \
        return real ? real args : fallback;                       \
    }
// The same lookup as an expression, for use between va_start and va_end. The lambda captures by
// reference, so the library reads the caller's own argument list, and each use has its own static
// pointer.
#define FORWARD_LIST(name, args)                                  \
    [&] {                                                         \
        static auto* const real = resolve<decltype(name)>(#name); \
        return real ? real args : -ENOSYS;                        \
    }()

FORWARD(-ENOSYS, int, sd_bus_add_match,
        (sd_bus * bus, sd_bus_slot** slot, const char* match, sd_bus_message_handler_t callback,
         void* userdata),
        (bus, slot, match, callback, userdata))
FORWARD(-ENOSYS, int, sd_bus_add_object_vtable,
        (sd_bus * bus, sd_bus_slot** slot, const char* path, const char* interface,
         const sd_bus_vtable* vtable, void* userdata),
        (bus, slot, path, interface, vtable, userdata))
FORWARD(void(), void, sd_bus_error_free, (sd_bus_error * e), (e))
FORWARD(nullptr, sd_bus*, sd_bus_flush_close_unref, (sd_bus * bus), (bus))
FORWARD(-ENOSYS, int, sd_bus_get_events, (sd_bus * bus), (bus))
FORWARD(nullptr, sd_bus_message*, sd_bus_get_current_message, (sd_bus * bus), (bus))
FORWARD(-ENOSYS, int, sd_bus_get_fd, (sd_bus * bus), (bus))
FORWARD(-ENOSYS, int, sd_bus_get_property_trivial,
        (sd_bus * bus, const char* destination, const char* path, const char* interface,
         const char* member, sd_bus_error* ret_error, char type, void* ret_ptr),
        (bus, destination, path, interface, member, ret_error, type, ret_ptr))
FORWARD(-ENOSYS, int, sd_bus_get_timeout, (sd_bus * bus, uint64_t* timeout_usec),
        (bus, timeout_usec))
FORWARD(-ENOSYS, int, sd_bus_message_append_array,
        (sd_bus_message * m, char type, const void* ptr, size_t size), (m, type, ptr, size))
FORWARD(-ENOSYS, int, sd_bus_message_append_basic, (sd_bus_message * m, char type, const void* p),
        (m, type, p))
FORWARD(-ENOSYS, int, sd_bus_message_close_container, (sd_bus_message * m), (m))
FORWARD(-ENOSYS, int, sd_bus_message_enter_container,
        (sd_bus_message * m, char type, const char* contents), (m, type, contents))
FORWARD(-ENOSYS, int, sd_bus_message_exit_container, (sd_bus_message * m), (m))
FORWARD(nullptr, const char*, sd_bus_message_get_member, (sd_bus_message * m), (m))
FORWARD(nullptr, const char*, sd_bus_message_get_sender, (sd_bus_message * m), (m))
FORWARD(-ENOSYS, int, sd_bus_message_is_method_error, (sd_bus_message * m, const char* name),
        (m, name))
FORWARD(-ENOSYS, int, sd_bus_message_new_method_return, (sd_bus_message * call, sd_bus_message** m),
        (call, m))
FORWARD(-ENOSYS, int, sd_bus_message_open_container,
        (sd_bus_message * m, char type, const char* contents), (m, type, contents))
FORWARD(-ENOSYS, int, sd_bus_message_read_array,
        (sd_bus_message * m, char type, const void** ptr, size_t* size), (m, type, ptr, size))
FORWARD(-ENOSYS, int, sd_bus_message_skip, (sd_bus_message * m, const char* types), (m, types))
FORWARD(nullptr, sd_bus_message*, sd_bus_message_unref, (sd_bus_message * m), (m))
FORWARD(-ENOSYS, int, sd_bus_new, (sd_bus * *ret), (ret))
FORWARD(-ENOSYS, int, sd_bus_object_path_is_valid, (const char* p), (p))
FORWARD(-ENOSYS, int, sd_bus_process, (sd_bus * bus, sd_bus_message** r), (bus, r))
FORWARD(-ENOSYS, int, sd_bus_release_name, (sd_bus * bus, const char* name), (bus, name))
FORWARD(-ENOSYS, int, sd_bus_request_name, (sd_bus * bus, const char* name, uint64_t flags),
        (bus, name, flags))
FORWARD(-ENOSYS, int, sd_bus_send, (sd_bus * bus, sd_bus_message* m, uint64_t* cookie),
        (bus, m, cookie))
FORWARD(-ENOSYS, int, sd_bus_set_address, (sd_bus * bus, const char* address), (bus, address))
FORWARD(-ENOSYS, int, sd_bus_set_bus_client, (sd_bus * bus, int b), (bus, b))
FORWARD(-ENOSYS, int, sd_bus_set_method_call_timeout, (sd_bus * bus, uint64_t usec), (bus, usec))
FORWARD(nullptr, sd_bus_slot*, sd_bus_slot_unref, (sd_bus_slot * slot), (slot))
FORWARD(-ENOSYS, int, sd_bus_start, (sd_bus * bus), (bus))

extern "C" {

// C++ cannot pass on a "..." directly, so the arguments after `types` are gathered in a va_list
// for the library's v-form. The wrappers below work the same way.
int sd_bus_call_method(sd_bus* bus, const char* destination, const char* path,
                       const char* interface, const char* member, sd_bus_error* ret_error,
                       sd_bus_message** reply, const char* types, ...) {
    va_list ap;
    va_start(ap, types);
    const int r = FORWARD_LIST(sd_bus_call_methodv, (bus, destination, path, interface, member,
                                                     ret_error, reply, types, ap));
    // The result is held in r because va_end has to run in this function before it returns.
    va_end(ap);
    return r;
}

// The arguments are written into the message before the library returns, so the list need not last
// until the answer comes. A null `slot` makes the call a floating one, which the bus itself keeps.
int sd_bus_call_method_async(sd_bus* bus, sd_bus_slot** slot, const char* destination,
                             const char* path, const char* interface, const char* member,
                             sd_bus_message_handler_t callback, void* userdata, const char* types,
                             ...) {
    va_list ap;
    va_start(ap, types);
    const int r = FORWARD_LIST(sd_bus_call_method_asyncv, (bus, slot, destination, path, interface,
                                                           member, callback, userdata, types, ap));
    va_end(ap);
    return r;
}

int sd_bus_emit_signal(sd_bus* bus, const char* path, const char* interface, const char* member,
                       const char* types, ...) {
    va_list ap;
    va_start(ap, types);
    const int r = FORWARD_LIST(sd_bus_emit_signalv, (bus, path, interface, member, types, ap));
    va_end(ap);
    return r;
}

// A negative result is normal here: sd-bus returns the errno that the error name maps to, so that
// a handler can return it directly.
int sd_bus_error_setf(sd_bus_error* e, const char* name, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int r = FORWARD_LIST(sd_bus_error_setfv, (e, name, format, ap));
    va_end(ap);
    return r;
}

// Nothing checks the arguments against `types`: "ii" takes two 32-bit integers from the list, so
// callers must pass exactly those.
int sd_bus_message_append(sd_bus_message* m, const char* types, ...) {
    va_list ap;
    va_start(ap, types);
    const int r = FORWARD_LIST(sd_bus_message_appendv, (m, types, ap));
    va_end(ap);
    return r;
}

// Here the variable arguments are pointers that the values are written through. When the call
// fails with -ENOSYS nothing is written, and the caller's initial values stand.
int sd_bus_message_read(sd_bus_message* m, const char* types, ...) {
    va_list ap;
    va_start(ap, types);
    const int r = FORWARD_LIST(sd_bus_message_readv, (m, types, ap));
    va_end(ap);
    return r;
}

// Builds the reply to `call` from the arguments and sends it in one step.
int sd_bus_reply_method_return(sd_bus_message* call, const char* types, ...) {
    va_list ap;
    va_start(ap, types);
    const int r = FORWARD_LIST(sd_bus_reply_method_returnv, (call, types, ap));
    va_end(ap);
    return r;
}

}  // extern "C"

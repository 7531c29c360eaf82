// tandem-host protocol-check: walks the protocol as a host would, with two instances, and
// fails on any answer or call that is not what the protocol documents.
#include "host/commands.h"
#include "host/host_object.h"
#include "host/plugin_module.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tandem::host {

namespace {

// Prints every result and counts the failures without stopping, so one run shows all mismatches;
// the count then decides the exit code.
class Checker {
public:
    void Expect(bool ok, const std::string& what) {
        std::printf("%s  %s\n", ok ? "ok  " : "FAIL", what.c_str());
        if (!ok) ++failures_;
    }
    int Failures() const { return failures_; }

private:
    int failures_ = 0;
};

// Picks the dispatcher messages of one instance out of the shared call log. Their order is kept,
// so the result can be compared as a sequence.
std::vector<std::int32_t> MessageIds(const std::vector<HostCall>& calls, std::int32_t tag) {
    std::vector<std::int32_t> ids;
    for (const HostCall& c : calls)
        if (c.kind == HostCall::Kind::Dispatch && c.tag == tag) ids.push_back(c.id);
    return ids;
}

// The separator is added only once something has been written: {1, 2} gives "1 2", and an empty
// list gives an empty string.
std::string Join(const std::vector<std::int32_t>& ids) {
    std::string out;
    for (std::int32_t id : ids)
        out += (out.empty() ? "" : " ") + std::to_string(id);
    return out;
}

// The steps depend on each other through the host's call log: it is read after construction,
// cleared, read during the dispatcher checks, and cleared again before destruction. A new check
// that causes host calls must be placed with that in mind.
int RunProtocolCheck(const Arguments& args) {
    const PluginModule plugin(args.PluginPath());
    ReferenceHost host(
        {.catalogueFolder = CatalogueFolder(), .trace = args.Trace(), .quiet = true});
    Checker check;
    // Compared as a whole vector, so a missing, extra or swapped message fails. The path manager
    // message is expected twice, at the first and fifth place.
    const std::vector<std::int32_t> construction = {
        TANDEM_HOST_PATH_MANAGER, TANDEM_HOST_TRANSLATION,  TANDEM_HOST_CONSTRUCTING,
        TANDEM_HOST_MAIN_WINDOW,  TANDEM_HOST_PATH_MANAGER, TANDEM_HOST_HOST_TEXT,
        TANDEM_HOST_CONSTRUCTED};

    // Two instances with their own tags.
    TandemPlug* a = plugin.Create(host.Object(), 101);
    // Both instances exist before any message is examined, so the log holds two construction
    // sequences that only the tags can tell apart.
    TandemPlug* b = plugin.Create(host.Object(), 202);
    check.Expect(a != nullptr && b != nullptr && a != b, "two instances created");
    // The failure is already printed; everything below dereferences both pointers, so the run ends
    // here.
    if (a == nullptr || b == nullptr) return 1;
    check.Expect(a->Tag == 101 && b->Tag == 202, "each instance holds its own tag");
    check.Expect(a->Info != nullptr && a->Info == b->Info, "one shared info record");
    check.Expect(a->Host == host.Object() && b->Host == host.Object(), "Host field");
    check.Expect(a->EditorHandle == 0, "no editor handle before the editor was shown");
    for (const std::int32_t tag : {101, 202}) {
        const auto ids = MessageIds(host.Calls(), tag);
        std::string what = "construction messages of tag ";
        what += std::to_string(tag);
        what += ": ";
        what += Join(ids);
        check.Expect(ids == construction, what);
    }
    // Looks at calls of every kind, whereas MessageIds sees only dispatcher messages.
    bool tagsOwn = true;
    for (const HostCall& c : host.Calls())
        tagsOwn = tagsOwn && (c.tag == 101 || c.tag == 202);
    check.Expect(tagsOwn, "every host call carries one of the two tags");
    // Drops the construction messages, so that the side IO check below finds an empty list when
    // nothing new was sent.
    host.ClearCalls();

    // The base dispatcher.
    const auto dispatch = [&](TandemPlug* p, std::int32_t id, std::intptr_t index,
                              std::intptr_t value) {
        return p->Ops->Dispatch(p, id, index, value);
    };
    check.Expect(dispatch(a, TANDEM_PLUG_CAPABILITY, 0, 0) == 1, "message 50 answers 1");
    check.Expect(dispatch(a, 9999, 0, 0) == 0 && dispatch(a, -1, 0, 0) == 0,
                 "unknown ids answer 0");
    // Filled with -7 rather than zero, so that a plug-in writing zeros into the records is noticed
    // too.
    std::int32_t client[4] = {-7, -7, -7, -7};
    std::int32_t scale[2] = {-7, -7};
    check.Expect(dispatch(a, TANDEM_PLUG_EDITOR_SIZE, reinterpret_cast<std::intptr_t>(client),
                          reinterpret_cast<std::intptr_t>(scale)) == 0 &&
                     client[0] == -7 && client[3] == -7 && scale[0] == -7,
                 "message 5 without an editor leaves both records");
    check.Expect(dispatch(a, TANDEM_PLUG_EDITOR_SIZE, 0, 0) == 0, "message 5 with null records");
    // Starts zeroed, so a Width other than 0 afterwards means the plug-in wrote to it.
    TandemPreview preview{};
    check.Expect(dispatch(a, TANDEM_PLUG_PREVIEW, 0, reinterpret_cast<std::intptr_t>(&preview)) ==
                         0 &&
                     preview.Width == 0,
                 "message 35 without an editor paints nothing");
    check.Expect(dispatch(a, TANDEM_PLUG_PREVIEW, 0, 0) == 0, "message 35 with a null record");
    // The log was last cleared before the dispatcher checks, so this also fails if an earlier one
    // made the first instance send a message.
    check.Expect(dispatch(a, TANDEM_PLUG_SIDE_IO, 0, 2) == 0 &&
                     MessageIds(host.Calls(), 101).empty(),
                 "message 25 with no side IO announces nothing");
    check.Expect(a->Ops->HostEvent(a, 1, 42, 0) == 0 && a->Ops->HostEvent(a, 7, 1, 0) == 0,
                 "HostEvent answers 0");
    // 123 serves as a marker: getting it back shows the value passed through unchanged.
    check.Expect(a->Ops->ParamExchange(a, 5, 123, TANDEM_PARAM_TAKE) == 123,
                 "ParamExchange of an unknown index returns the value");
    // Zeroed so that strlen is defined, and gives 0, even when the plug-in writes nothing.
    char name[256] = {};
    a->Ops->GetItemText(a, 0, 1, 0, name);
    check.Expect(std::strlen(name) > 0, std::string("GetItemText(0, 1): \"") + name + "\"");
    // From here the log must stay empty to the end, through both destructions and the survivor's
    // answer between them.
    host.ClearCalls();

    // Destruction: the survivor keeps working and its calls keep its own tag.
    a->Ops->DestroyInstance(a);
    // Asked after the first instance is gone, so it fails if destroying one takes away something
    // the other needs.
    check.Expect(dispatch(b, TANDEM_PLUG_CAPABILITY, 0, 0) == 1, "the survivor still answers");
    b->Ops->DestroyInstance(b);
    check.Expect(host.Calls().empty(), "destruction sends no message");

    std::printf("%d failed\n", check.Failures());
    return check.Failures() == 0 ? 0 : 1;
}

} // namespace

extern const Command kProtocolCheckCommand = {
    .name = "protocol-check",
    .summary = "drive the protocol with two instances and check every answer",
    .description = "Creates two instances with their own tags and walks the protocol as a host "
                   "does: the construction messages, the base dispatcher, the parameter "
                   "operation, destruction. Prints one line per check; the exit code is 0 only "
                   "when none failed.",
    .globals = kPluginOption | kTraceOption,
    .run = RunProtocolCheck,
};

} // namespace tandem::host

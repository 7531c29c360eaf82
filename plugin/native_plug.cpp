#include "plugin/native_plug.h"

#include "plugin/float_modes.h"
#include "plugin/gui_host.h"

#include "framework/controls.h"
#include "platform/debug_log.h"
#include "services/quick_timers.h"
#include "util/utf.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tandem {

// ---------------------------------------------------------------------------------------
// The operation table. Every entry computes under the library's floating-point modes, and
// guards against exceptions: nothing may unwind into a foreign host.

namespace {

TANDEM_HOST_ENTRY void TANDEM_CALL OpDestroyInstance(TandemPlug* self) {
    const FloatModeGuard modes;
    GuardedCall([&] {
        TNativeTandemPlug::From(self)->DestroyInstance();
        TPlugHelper& helper = PlugHelper();
        if (helper.Instances.empty() && helper.LastInstanceGone) helper.LastInstanceGone();
    });
}

TANDEM_HOST_ENTRY intptr_t TANDEM_CALL OpDispatch(TandemPlug* self, int32_t id, intptr_t index,
                                                  intptr_t value) {
    const FloatModeGuard modes;
    // Set before the guarded call, so that an exception caught there leaves 0 as the answer to the
    // host.
    intptr_t result = 0;
    GuardedCall([&] { result = TNativeTandemPlug::From(self)->Dispatch(id, index, value); });
    return result;
}

// The host's GUI thread lends it here: the plug-in's own window system is pumped (its
// events, queue, timers and paints). On Windows the host's message loop does that already.
TANDEM_HOST_ENTRY void TANDEM_CALL OpIdleNotify(TandemPlug* self) {
    const FloatModeGuard modes;
    GuardedCall([&] {
        // This entry accepts a null `self`, and the GUI is then still pumped. The instance goes
        // first, so what it leaves for the GUI thread is done before windows paint. Both calls
        // share one guard: an exception from the first skips the pump for this call.
        if (self != nullptr) TNativeTandemPlug::From(self)->IdleNotify();
        IdleGui();
    });
}

TANDEM_HOST_ENTRY int32_t TANDEM_CALL OpTransferState(TandemPlug* self, TandemStream* stream,
                                                      int32_t save) {
    const FloatModeGuard modes;
    int32_t result = 0;
    GuardedCall([&] { result = TNativeTandemPlug::From(self)->TransferState(stream, save); });
    return result;
}

TANDEM_HOST_ENTRY void TANDEM_CALL OpGetItemText(TandemPlug* self, int32_t section, int32_t index,
                                                 int32_t value, char* buffer) {
    const FloatModeGuard modes;
    GuardedCall([&] { TNativeTandemPlug::From(self)->GetItemText(section, index, value, buffer); });
}

TANDEM_HOST_ENTRY int32_t TANDEM_CALL OpHostEvent(TandemPlug* self, int32_t event, int32_t value,
                                                  int32_t flags) {
    const FloatModeGuard modes;
    int32_t result = 0;
    GuardedCall([&] { result = TNativeTandemPlug::From(self)->HostEvent(event, value, flags); });
    return result;
}

TANDEM_HOST_ENTRY int32_t TANDEM_CALL OpParamExchange(TandemPlug* self, int32_t index,
                                                      int32_t value, int32_t flags) {
    const FloatModeGuard modes;
    // If the exchange throws, the host gets its own value back unchanged, which is also what the
    // base class's ParamExchange answers.
    int32_t result = value;
    GuardedCall(
        [&] { result = TNativeTandemPlug::From(self)->ParamExchange(index, value, flags); });
    return result;
}

// No exception guard here: the render path throws nothing and must not pay for a handler
// that would call the host from the audio thread.
TANDEM_HOST_ENTRY void TANDEM_CALL OpRenderEffect(TandemPlug* self, const float* source,
                                                  float* dest, int32_t length) TANDEM_NONBLOCKING {
    // RenderEffect is declared noexcept, so an override that lets an exception out ends the
    // process instead of unwinding into the host.
    const FloatModeGuard modes;
    TNativeTandemPlug::From(self)->RenderEffect(source, dest, length);
}

// Filled by position: an entry must stand in the slot the host calls it by, 0 for
// OpDestroyInstance up to 7 for OpRenderEffect. The empty braces zero the member after them.
const TandemPlugOps kOperations = {
    OpDestroyInstance, OpDispatch,     OpIdleNotify, OpTransferState, OpGetItemText, OpHostEvent,
    OpParamExchange,   OpRenderEffect, {},
};

// ---------------------------------------------------------------------------------------
// The shared tick service: registrations kept here, stepped by one step of the shared
// animation timer while there are any (without a timer, nothing steps them).

struct TickRegistration {
    TickStep step;
    void* object;
};

// A function-local static is made on first use. The helper's constructor relies on this to have
// the list exist before itself, and therefore be destroyed after it.
std::vector<TickRegistration>& Ticks() {
    static std::vector<TickRegistration> ticks;
    return ticks;
}

// One animation step serves every registration. The argument is ignored because the list is
// reached through Ticks().
void TANDEM_CALL RunSharedTicks(void*) {
    // A copy: a step may add or remove registrations; one removed meanwhile is skipped.
    const std::vector<TickRegistration> now = Ticks();
    // Registrations added by a step wait for the next round, since the loop walks the copy. The
    // check against the live list comes before each call, so a step that destroys another instance
    // does not lead to a call on the dead object.
    for (const TickRegistration& t : now)
        if (SharedTickRegistered(t.step, t.object)) t.step(t.object);
}

// Acts only when the list changes between empty and filled: going from 0 to 1 entries hooks the
// animation timer, from 1 to 0 unhooks it, and from 1 to 2 does nothing. The caller passes the
// state from before its change. The list's address serves as the key for both calls, so the
// removal matches the addition.
void TickListChanged(bool wasEmpty) {
    const bool empty = Ticks().empty();
    if (wasEmpty && !empty) AddAnimStep(false, &RunSharedTicks, &Ticks());
    if (!wasEmpty && empty) RemoveAnimStep(&RunSharedTicks, &Ticks());
}

// One target per thread: a constructor sets it for the thread it runs on, and on a thread where no
// instance was made it stays null.
thread_local TNativeTandemPlug* progressTarget = nullptr;
// The instance the application's exception handler reports through; atomic because a host's
// automation thread may report while the GUI thread creates or destroys an instance.
std::atomic<TNativeTandemPlug*> exceptionTarget{nullptr};

// Adapter from the tick service's untyped pointer. The object registered must be a
// TNativeTandemPlug pointer, not one to a descendant, because the cast back from void* adjusts
// nothing.
void EditorTickStep(void* plug) {
    static_cast<TNativeTandemPlug*>(plug)->EditorTick();
}

} // namespace

const TandemPlugOps& PlugOperations() {
    return kOperations;
}

// Adding a pair twice keeps one registration and still answers true, so callers need not check
// first.
bool SharedTickAdd(TickStep step, void* object) {
    if (SharedTickRegistered(step, object)) return true;
    // Must be read before the push, or the first registration would not be seen as the one that
    // starts the timer step.
    const bool wasEmpty = Ticks().empty();
    Ticks().push_back({step, object});
    TickListChanged(wasEmpty);
    return true;
}

bool SharedTickRemove(TickStep step, void* object) {
    auto& ticks = Ticks();
    const auto it = std::find_if(ticks.begin(), ticks.end(), [&](const TickRegistration& t) {
        return t.step == step && t.object == object;
    });
    if (it == ticks.end()) return false;
    ticks.erase(it);
    // False is right without looking: an entry was just found, so the list was not empty before.
    TickListChanged(false);
    return true;
}

// Matches by object alone, whatever the step, and answers whether anything was dropped. With an
// empty list the timer step is left as it is.
bool SharedTickRemoveAll(void* object) {
    auto& ticks = Ticks();
    const auto before = ticks.size();
    std::erase_if(ticks, [&](const TickRegistration& t) { return t.object == object; });
    if (before != 0) TickListChanged(false);
    return ticks.size() != before;
}

bool SharedTickRegistered(TickStep step, void* object) {
    const auto& ticks = Ticks();
    return std::any_of(ticks.begin(), ticks.end(), [&](const TickRegistration& t) {
        return t.step == step && t.object == object;
    });
}

// Splits at the first bar: "Cutoff|Filter cutoff" gives "Filter cutoff", "Cutoff|" gives an empty
// text, and later bars stay in the result.
std::u16string LongHint(const std::u16string& hint) {
    const auto bar = hint.find(u'|');
    return bar == std::u16string::npos ? hint : hint.substr(bar + 1);
}

// ---------------------------------------------------------------------------------------

std::u16string TPathManagerWrapper::GetPath(std::int32_t number) const {
    // A host without a path manager, without its table or without this entry reads the same as one
    // that has no such folder: an empty text.
    if (manager_ == nullptr || manager_->Ops == nullptr || manager_->Ops->GetPath == nullptr)
        return {};
    char buffer[TANDEM_PATH_BUFFER] = {};
    if (manager_->Ops->GetPath(manager_, number, nullptr, 0, 4, buffer) == 0) return {};
    // A host that fills the whole buffer without a terminator still gets a bounded read.
    return Utf8ToUtf16Bounded(buffer, TANDEM_PATH_BUFFER - 1);
}

// A kind other than 0 or 1 gets message -1, which makes Announce send nothing.
TRegisteredSideIOList::TRegisteredSideIOList(TNativeTandemPlug& owner, int kind)
    : owner_(owner), kind_(kind), message_(kind == 0   ? TANDEM_HOST_SIDE_INPUT
                                           : kind == 1 ? TANDEM_HOST_SIDE_OUTPUT
                                                       : -1) {}

void TRegisteredSideIOList::Add(std::int32_t id, std::int32_t value) {
    std::lock_guard guard(lock_);
    entries_.push_back({id, value});
}

// Removes every entry with this identifier, so one call undoes repeated Adds. An unknown
// identifier is ignored.
void TRegisteredSideIOList::Remove(std::int32_t id) {
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](const TRegisteredSideIO& e) { return e.id == id; });
}

void TRegisteredSideIOList::Announce() {
    std::vector<std::int32_t> ids;
    {
        // The lock covers only the copying. The mutex is not recursive, so a host that answers the
        // message by calling back into Add or Remove on the same thread would otherwise lock
        // itself out.
        std::lock_guard guard(lock_);
        for (const auto& entry : entries_)
            ids.push_back(entry.id);
    }
    if (message_ < 0) return;
    for (const std::int32_t id : ids)
        owner_.SendHost(message_, id, 1);
}

// ---------------------------------------------------------------------------------------

TNativeTandemPlug::TNativeTandemPlug(std::int32_t tag, TandemHost* host) {
    object_.header.Ops = &kOperations;
    object_.self = this;
    TPlugHelper& helper = PlugHelper();
    // From here on the helper's lists and both reporting targets may come to hold this pointer, so
    // everything that can throw sits inside the block.
    try {
        // The newest instance receives every exception that escapes into the application
        // object (the application's handler, installed once, reports through it).
        exceptionTarget.store(this);
        // Tag and host must be stored before the first SendHost, which reads both from the header.
        object_.header.Tag = tag;
        object_.header.Host = host;
        SendHost(TANDEM_HOST_CONSTRUCTING);
        helper.Instances.push_back(this);
        Application().MainFormOnTaskBar = true;
        // Asked again by each new instance, so the helper holds the answer given to the newest.
        // Without a usable host SendHost returns 0, and so does this.
        helper.HostMainWindow = SendHost(TANDEM_HOST_MAIN_WINDOW);
        if (host != nullptr) Application().Handle = host->Window;
        Renderer = std::make_unique<TAudioRenderer>();
        Renderer->SampleRate = 44100;
        // The newest instance made on this thread takes over progress reports. Unregister later
        // hands them to the oldest one left.
        progressTarget = this;
        PathManager = std::make_unique<TPathManagerWrapper>(
            reinterpret_cast<TandemPathManager*>(SendHost(TANDEM_HOST_PATH_MANAGER)));
        // A host that gives no text answers 0, which is stored as an empty string.
        const char* text = reinterpret_cast<const char*>(SendHost(TANDEM_HOST_HOST_TEXT));
        HostText = text ? Utf8ToUtf16(text) : std::u16string();
        KeepEditorTick = false;
        SideInputs = std::make_unique<TRegisteredSideIOList>(*this, 0);
        SideOutputs = std::make_unique<TRegisteredSideIOList>(*this, 1);
        RouteHints = true;
    } catch (...) {
        // The destructor does not run for a constructor that throws: nothing may keep
        // pointing at this object.
        Unregister();
        // Rethrown after the clean-up, so the creator learns that there is no instance.
        throw;
    }
}

// Idempotent: DestroyInstance runs it first, the destructor again, and a constructor that
// throws on its own.
void TNativeTandemPlug::Unregister() {
    TPlugHelper& helper = PlugHelper();
    std::erase(helper.Editors, this);
    std::erase(helper.Instances, this);
    // The hint step belongs to all shown editors together and goes with the last of them. Removing
    // it when it is not registered does nothing.
    if (helper.Editors.empty()) SharedTickRemove(&TPlugHelper::TrackHintStep, &helper);
    TNativeTandemPlug* const next = helper.Instances.empty() ? nullptr : helper.Instances.back();
    TNativeTandemPlug* expected = this;
    // Replaces the target only if it is still this instance. With A made before B, destroying A
    // leaves B as the target, while destroying B passes it to A. A plain store could overwrite
    // another instance's entry.
    exceptionTarget.compare_exchange_strong(expected, next);
    // Reaches only the calling thread's target. When no instances are left it becomes null.
    if (progressTarget == this || helper.Instances.empty())
        progressTarget = helper.Instances.empty() ? nullptr : helper.Instances.front();
}

TNativeTandemPlug::~TNativeTandemPlug() {
    Unregister();
}

// Requires an instance made with new, since it ends by deleting itself. The order matters:
// callbacks and list entries go first, then the other instances are told, and only then are the
// parts taken down.
void TNativeTandemPlug::DestroyInstance() {
    TPlugHelper& helper = PlugHelper();
    // Drops this instance's ticks even when KeepEditorTick left one running. If the call comes
    // from inside a tick round, the round's check then skips this object.
    SharedTickRemoveAll(this);
    Unregister();
    // A copy: an instance told of the loss may itself change the list.
    const std::vector<TNativeTandemPlug*> remaining = helper.Instances;
    // This instance has already left the list, so it does not notify itself. Only the oldest
    // remaining one gets true for `first`.
    for (std::size_t i = 0; i < remaining.size(); ++i)
        remaining[i]->InstanceGone(this, i == 0);
    Renderer.reset();
    // Moved out first, so EditorForm is empty while the form's destructor runs, and a call back
    // into this instance takes the paths for having no editor.
    std::unique_ptr<TEditorLink> form = std::move(EditorForm);
    form.reset();
    Scratch.reset();
    ScratchSize = 0;
    PathManager.reset();
    SideInputs.reset();
    SideOutputs.reset();
    delete this;
}

namespace {
TMenuRequestHandler g_menuRequest = nullptr;
} // namespace

void SetMenuRequestHandler(TMenuRequestHandler handler) {
    g_menuRequest = handler;
}

std::intptr_t TNativeTandemPlug::Dispatch(std::int32_t id, std::intptr_t index,
                                          std::intptr_t value) {
    switch (id) {
    case TANDEM_PLUG_EDITOR:
        ShowEditor(value != 0);
        return 0;
    case TANDEM_PLUG_EDITOR_SIZE:
        EditorSize(reinterpret_cast<std::int32_t*>(index), reinterpret_cast<std::int32_t*>(value));
        return 0;
    case TANDEM_PLUG_MENU_REQUEST:
        return g_menuRequest ? g_menuRequest(index, value) : 0;
    case TANDEM_PLUG_SIDE_IO:
        if ((value & 2) != 0) {
            SideInputs->Announce();
            SideOutputs->Announce();
        }
        return 0;
    case TANDEM_PLUG_PREVIEW:
        EditorPreview(reinterpret_cast<TandemPreview*>(value));
        return 0;
    case TANDEM_PLUG_CAPABILITY:
        return 1;
    case TANDEM_PLUG_GESTURES:
        gestures_ = value != 0;
        return 1;
    default:
        return 0;
    }
}

// Keeps only the registrations; the window itself is not made or hidden here. Showing twice is
// harmless: the editor keeps its place in the list and its single tick. The first editor shown
// starts hint tracking, and the last one hidden stops it.
void TNativeTandemPlug::ShowEditor(bool show) {
    TPlugHelper& helper = PlugHelper();
    if (show) {
        if (helper.Editors.empty()) SharedTickAdd(&TPlugHelper::TrackHintStep, &helper);
        if (std::find(helper.Editors.begin(), helper.Editors.end(), this) == helper.Editors.end())
            helper.Editors.push_back(this);
        SharedTickAdd(&EditorTickStep, this);
    } else {
        // With KeepEditorTick set, EditorTick goes on being called while the editor is hidden.
        if (!KeepEditorTick) SharedTickRemove(&EditorTickStep, this);
        const bool wasShown = std::erase(helper.Editors, this) != 0;
        if (wasShown && helper.Editors.empty())
            SharedTickRemove(&TPlugHelper::TrackHintStep, &helper);
    }
}

// The caller provides room for four integers in `client` and two in `scale`; either may be null.
// Without an editor neither is written, so the caller's own values stay.
void TNativeTandemPlug::EditorSize(std::int32_t* client, std::int32_t* scale) const {
    if (EditorHandle() == 0 || !EditorForm) return;
    std::int32_t width = 0, height = 0;
    EditorForm->ClientSize(width, height);
    if (client != nullptr) {
        // The size is written twice: a 600 by 400 editor gives 600, 400, 600, 400.
        client[0] = width;
        client[1] = height;
        client[2] = width;
        client[3] = height;
    }
    if (scale != nullptr) {
        scale[0] = 1;
        scale[1] = 1;
    }
}

void TNativeTandemPlug::EditorPreview(TandemPreview* preview) {
    // A width other than 0 marks a record already filled in, and it is left alone.
    if (preview == nullptr || EditorHandle() == 0 || !EditorForm || preview->Width != 0) return;
    PreviewTaken = true;
    std::int32_t width = 0, height = 0;
    EditorForm->ClientSize(width, height);
    // Takes the smaller of editor and request, and never less than 0. A 600 by 400 editor asked
    // for 300 by 1000 gives 300 by 400. The result is written even when there is no pixel buffer,
    // so the size can be learned without painting.
    width = std::max(0, std::min(width, preview->RequestedWidth));
    height = std::max(0, std::min(height, preview->RequestedHeight));
    preview->Width = width;
    preview->Height = height;
    if (width > 0 && height > 0 && preview->Pixels != nullptr)
        EditorForm->PaintPreview(preview->Pixels, width, height);
}

std::int32_t TNativeTandemPlug::TransferState(TandemStream*, std::int32_t) {
    return 0;
}

void TNativeTandemPlug::GetItemText(std::int32_t, std::int32_t, std::int32_t, char*) {}

// Event 1 leaves its value in HostEventValue; other events change nothing. The answer is 0 in
// either case.
std::int32_t TNativeTandemPlug::HostEvent(std::int32_t event, std::int32_t value, std::int32_t) {
    if (event == 1) HostEventValue = value;
    return 0;
}

std::int32_t TNativeTandemPlug::ParamExchange(std::int32_t, std::int32_t value, std::int32_t) {
    return value;
}

void TNativeTandemPlug::RenderEffect(const float*, float*, std::int32_t) noexcept {}

void TNativeTandemPlug::InstanceGone(TNativeTandemPlug*, bool) {}

// Quietly does nothing when the host offers no hint entry. The UTF-8 text lives only until this
// call returns.
void TNativeTandemPlug::ShowHintText(const std::u16string& text, const std::u16string& prefix) {
    TandemHost* host = Host();
    if (host == nullptr || host->Ops == nullptr || host->Ops->ShowHint == nullptr) return;
    const std::string utf8 = Utf16ToUtf8(prefix + text);
    host->Ops->ShowHint(host, Tag(), utf8.c_str());
}

// A name "Echo" gives "Echo\". Without plug-in info only the backslash remains.
std::u16string TNativeTandemPlug::GetFolderName() const {
    const TandemPlugInfo* info = object_.header.Info;
    const std::u16string name = info ? Utf8ToUtf16Bounded(info->FullName, 4096) : u"";
    return name + u"\\";
}

// The control's tag serves as the parameter index. The answer is -1 when there is no editor or its
// form does not own the control; lying in the panel's window tree is not enough here.
std::int32_t TNativeTandemPlug::ParamIndexOfControl(const TControl* control) const {
    if (!EditorForm || control == nullptr || !EditorForm->OwnsControlByForm(control)) return -1;
    return EditorForm->ControlTag(control);
}

void TNativeTandemPlug::EditorTick() {}

// Common way to the host. A missing host, table or entry answers 0, so callers must take 0 as "no
// answer"; the constructor does so for the window, the path manager and the text.
std::intptr_t TNativeTandemPlug::SendHost(std::int32_t id, std::intptr_t index,
                                          std::intptr_t value) {
    TandemHost* host = Host();
    if (host == nullptr || host->Ops == nullptr || host->Ops->HostDispatch == nullptr) return 0;
    return host->Ops->HostDispatch(host, Tag(), id, index, value);
}

void TNativeTandemPlug::NotifyGesture(std::int32_t index, bool grabbed) {
    // A host that never asked has no use for the message: it sees what it always saw.
    if (gestures_) SendHost(TANDEM_HOST_GESTURE, index, grabbed ? 1 : 0);
}

void TNativeTandemPlug::NotifyParamChanged(std::int32_t index, std::int32_t value) {
    TandemHost* host = Host();
    if (host == nullptr || host->Ops == nullptr || host->Ops->ParamChanged == nullptr) return;
    host->Ops->ParamChanged(host, Tag(), index, value);
}

void TNativeTandemPlug::ReportException(const std::u16string& message,
                                        const std::u16string& trace) {
    ReportExceptionToHost(Host(), Tag(), message, trace);
}

// Takes host and tag instead of an instance, so that it also works when no instance came into
// being. The message travels as the index and the trace as the value, both as addresses valid only
// during the call.
void ReportExceptionToHost(TandemHost* host, std::int32_t tag, const std::u16string& message,
                           const std::u16string& trace) {
    if (host == nullptr || host->Ops == nullptr || host->Ops->HostDispatch == nullptr) return;
    // Both texts travel zero-terminated; std::u16string guarantees the terminator.
    host->Ops->HostDispatch(host, tag, TANDEM_HOST_EXCEPTION,
                            reinterpret_cast<std::intptr_t>(message.c_str()),
                            reinterpret_cast<std::intptr_t>(trace.c_str()));
}

void TNativeTandemPlug::ReportProgress(std::int64_t position, std::int64_t total,
                                       const std::u16string& text) {
    std::u16string line;
    // With no usable total there is no scale to place the position on, so the text goes out
    // without the marker.
    if (total < 1) {
        line = text;
    } else {
        // Clamping keeps the letter between a and u, and also keeps each sum below twice the
        // total, so one subtraction per round is enough.
        position = std::clamp<std::int64_t>(position, 0, total);
        // position * 20 / total, exact for every 64-bit value: twenty additions of the
        // position, each whole total carried into the letter (the rest stays below 2^64).
        const auto whole = static_cast<std::uint64_t>(total);
        std::uint64_t rest = 0;
        std::int64_t n = 0;
        // For position 50 of 200, the rest reaches 200 on every fourth addition, five times in
        // twenty, so n is 5 and the letter f. Position 200 carries every time and gives 20, the
        // letter u. Position 0 gives a.
        for (int i = 0; i < 20; ++i) {
            rest += static_cast<std::uint64_t>(position);
            if (rest >= whole) rest -= whole, ++n;
        }
        line = u"^.";
        line += static_cast<char16_t>(u'a' + n);
        line += text;
    }
    const std::string utf8 = Utf16ToUtf8(line);
    SendHost(TANDEM_HOST_STATUS, 0, reinterpret_cast<std::intptr_t>(utf8.c_str()));
}

// On a thread with no target the report is dropped.
void ReportProgress(std::int64_t position, std::int64_t total, const std::u16string& text) {
    if (progressTarget != nullptr) progressTarget->ReportProgress(position, total, text);
}

TNativeTandemPlug* ProgressTarget() {
    return progressTarget;
}

// ---------------------------------------------------------------------------------------

TPlugHelper& PlugHelper() {
    static TPlugHelper helper;
    return helper;
}

TPlugHelper::TPlugHelper() {
    // Constructed first, so that the registrations outlive the helper at unload.
    Ticks();
    TApplication& app = Application();
    // The target is looked up at each exception, so the handler, set once, follows instances as
    // they come and go. With none left the message goes to the debug log.
    app.OnException = [](const std::u16string& message, const std::u16string& trace) {
        if (TNativeTandemPlug* target = exceptionTarget.load()) {
            target->ReportException(message, trace);
        } else {
            DebugLog("exception with no instance to report it: " + Utf16ToUtf8(message));
        }
    };
    app.OnGetMainWindow = [] { return PlugHelper().GetMainWindow(); };
    app.OnHint = [] { PlugHelper().RouteHint(); };
}

// Takes the hint step out of the tick list, which would otherwise go on holding a pointer to the
// destroyed helper.
TPlugHelper::~TPlugHelper() {
    SharedTickRemoveAll(this);
}

void TPlugHelper::OnIdle() {
    // The oldest instance speaks for all of them, so the host gets one idle message and not one
    // per instance.
    if (!Instances.empty()) Instances.front()->SendHost(TANDEM_HOST_IDLE);
}

void TPlugHelper::RouteHint() {
    if (Editors.empty()) return;
    TApplication& app = Application();
    const TControl* hintControl = app.HintControl;
    TNativeTandemPlug* found = nullptr;
    if (hintControl != nullptr) {
        // Searched from the editor shown last to the one shown first. Instances that do not route
        // hints or have no form are passed over.
        for (auto it = Editors.rbegin(); it != Editors.rend(); ++it) {
            TNativeTandemPlug* plug = *it;
            if (!plug->RouteHints || !plug->EditorForm) continue;
            if (plug->EditorForm->OwnsControl(hintControl)) {
                found = plug;
                break;
            }
        }
    }
    // When no editor claims the control, the hint goes to the editor shown first. The list is not
    // empty here, so front() is valid.
    TNativeTandemPlug* target = found ? found : Editors.front();
    std::int32_t value = 0;
    // For a selector the parameter exchange takes the place of the plain hint text: a control with
    // tag 3 and value 2 leads to ParamExchange(3, 2, TANDEM_PARAM_HINT), and the method ends
    // there. A negative index falls through to the text.
    if (found != nullptr && !app.Hint().empty() &&
        found->EditorForm->SelectorValue(hintControl, value)) {
        const std::int32_t p = found->ParamIndexOfControl(hintControl);
        if (p >= 0) {
            found->ParamExchange(p, value, TANDEM_PARAM_HINT);
            return;
        }
    }
    target->ShowHintText(LongHint(app.Hint()), u"");
}

void TPlugHelper::TrackHint() {
    // A drag in progress keeps the hint it started with.
    if (GetCapture() != 0 || GetCaptureControl() != nullptr) return;
    Point cursor;
    if (!GetCursorPos(&cursor)) return;
    TControl* control = FindDragTarget(cursor, true);
    // Over no control the last hint stays as it is.
    if (control == nullptr) return;
    // The long part, as a control's own hint on entering it sets it: the same text raises
    // no second hint event.
    TApplication& app = Application();
    // Set before the text, because the hint event runs RouteHint, which reads HintControl to find
    // the editor.
    app.HintControl = control;
    app.SetHint(GetLongHint(control->Hint));
}

void TPlugHelper::TrackHintStep(void* helper) {
    static_cast<TPlugHelper*>(helper)->TrackHint();
}

} // namespace tandem

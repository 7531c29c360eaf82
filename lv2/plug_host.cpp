#include "lv2/plug_host.h"

#include "plugin/param_units.h"
#include "util/utf.h"

#include <algorithm>
#include <cstring>

namespace tandem::lv2 {

namespace {

constexpr std::int32_t kTag = 1;

// A stream over a StateRecord: reads deliver what is there (S_FALSE when short), writes fail
// rather than grow past the record's room.
struct RecordStream {
    // Must stay the first member: the callbacks receive a pointer to it and cast that back to the
    // whole RecordStream.
    TandemStream base{};
    StateRecord* record = nullptr;
    std::size_t at = 0;
};

TandemResult TANDEM_CALL StreamRead(TandemStream* stream, void* buffer, std::uint32_t count,
                                    std::uint32_t* moved) {
    auto& self = *reinterpret_cast<RecordStream*>(stream);
    // A read past the end is cut to what is left. With 10 bytes held and 8 already read, a request
    // for 4 copies 2, reports 2 and returns S_FALSE.
    const std::size_t n = std::min<std::size_t>(count, self.record->size - self.at);
    std::memcpy(buffer, self.record->bytes + self.at, n);
    self.at += n;
    if (moved != nullptr) *moved = static_cast<std::uint32_t>(n);
    return n == count ? TANDEM_S_OK : TANDEM_S_FALSE;
}

TandemResult TANDEM_CALL StreamWrite(TandemStream* stream, const void* buffer, std::uint32_t count,
                                     std::uint32_t* moved) {
    auto& self = *reinterpret_cast<RecordStream*>(stream);
    if (moved != nullptr) *moved = 0;
    // All or nothing: a block that does not fit leaves the record as it was, with 0 reported as
    // moved. Comparing with the remaining room, rather than adding count to size, keeps a huge
    // count from wrapping round.
    if (count > sizeof self.record->bytes - self.record->size) return TANDEM_E_FAIL;
    std::memcpy(self.record->bytes + self.record->size, buffer, count);
    self.record->size += count;
    if (moved != nullptr) *moved = count;
    return TANDEM_S_OK;
}

const TandemStreamOps kStreamOps = {nullptr, nullptr, nullptr, &StreamRead, &StreamWrite};

std::u16string WideText(std::intptr_t address) {
    const auto* text = reinterpret_cast<const char16_t*>(address);
    std::u16string out;
    // A null address gives an empty string, and a text without a terminator is cut after 65536
    // units.
    for (std::size_t i = 0; text != nullptr && text[i] != 0 && i < 65536; ++i)
        out += text[i];
    return out;
}

} // namespace

bool PlugHost::Open(const std::string& bundle, ReportFn report, void* context, std::string& error,
                    const char* hostText) {
    static const TandemHostOps ops = {&PlugHost::Dispatch, &PlugHost::ParamChanged,
                                      &PlugHost::ShowHint};
    static const TandemPathManagerOps pathOps = {{}, &PlugHost::GetPath};
    object_.host.Ops = &ops;
    object_.self = this;
    paths_.manager.Ops = &pathOps;
    paths_.self = this;
    report_ = report;
    reportContext_ = context;
    hostText_ = hostText;

    std::string folder = bundle;
    if (!folder.empty() && folder.back() != kPathSeparator) folder += kPathSeparator;
    catalogues_ = folder + "locale";
    const std::string path = folder + ModuleFileName("TandemPlug");
    module_ = LoadModule(path, &error);
    if (module_ == nullptr) return false;
    const auto entry =
        reinterpret_cast<TandemCreatePlugInstanceFn>(ModuleSymbol(module_, TANDEM_ENTRY_NAME));
    if (entry == nullptr) {
        error = path + " has no entry " TANDEM_ENTRY_NAME;
        return false;
    }
    plug_ = entry(&object_.host, kTag);
    if (plug_ == nullptr) {
        error = path + " created no instance";
        return false;
    }
    return true;
}

PlugHost::~PlugHost() {
    // The instance goes before its library, since the code that destroys it lives there. The null
    // checks cover an Open that failed halfway or was never called.
    if (plug_ != nullptr) plug_->Ops->DestroyInstance(plug_);
    if (module_ != nullptr) FreeModule(module_);
}

void PlugHost::SetSampleRate(std::intptr_t rate) {
    plug_->Ops->Dispatch(plug_, TANDEM_PLUG_SAMPLE_RATE, 0, rate);
}

void PlugHost::SetParam(std::int32_t index, std::int32_t raw) {
    plug_->Ops->ParamExchange(plug_, index, raw, TANDEM_PARAM_TAKE);
}

std::int32_t PlugHost::Param(std::int32_t index) {
    return plug_->Ops->ParamExchange(plug_, index, 0, TANDEM_PARAM_GET);
}

void PlugHost::MoveControl(std::int32_t index, std::int32_t raw) {
    plug_->Ops->ParamExchange(plug_, index, raw, TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL);
}

void PlugHost::ShowEditor(std::intptr_t parent) {
    plug_->Ops->Dispatch(plug_, TANDEM_PLUG_EDITOR, 0, parent);
}

bool PlugHost::EditorSize(std::int32_t& width, std::int32_t& height) {
    // Zeroed first, so a message that fills nothing in yields a size of 0 by 0 and the result
    // false.
    std::int32_t client[4] = {}, scale[2] = {};
    plug_->Ops->Dispatch(plug_, TANDEM_PLUG_EDITOR_SIZE, reinterpret_cast<std::intptr_t>(client),
                         reinterpret_cast<std::intptr_t>(scale));
    width = client[0];
    height = client[1];
    return width > 0 && height > 0;
}

void TANDEM_CALL PlugHost::ParamChanged(TandemHost* host, std::int32_t, std::int32_t index,
                                        std::int32_t value) {
    PlugHost& self = *reinterpret_cast<HostObject*>(host)->self;
    // Changes reported before OnParamChanged has set a receiver are dropped.
    if (self.changed_ != nullptr) self.changed_(self.changedContext_, index, value);
}

StateRecord PlugHost::SaveRecord() {
    StateRecord record;
    RecordStream stream{{&kStreamOps}, &record, 0};
    // A failed save may have written part of the record; size 0 marks it as unusable for callers
    // that compare the size with kStateSize.
    if (plug_->Ops->TransferState(plug_, &stream.base, 1) != TANDEM_S_OK) record.size = 0;
    return record;
}

void PlugHost::LoadRecord(const StateRecord& record) {
    // The stream needs a record it could also write to, so the plug-in reads from a copy and the
    // caller's record stays untouched.
    StateRecord copy = record;
    RecordStream stream{{&kStreamOps}, &copy, 0};
    plug_->Ops->TransferState(plug_, &stream.base, 0);
}

void PlugHost::SetCenter(bool on) {
    StateRecord record = SaveRecord();
    if (record.size != kStateSize) return;
    std::uint8_t& flags = record.bytes[kStateFlagsOffset];
    flags = on ? (flags | kStateFlagsDCRemoval) : (flags & ~kStateFlagsDCRemoval);
    LoadRecord(record);
}

void PlugHost::OnGesture(GestureFn gesture, void* context) {
    gesture_ = gesture;
    gestureContext_ = context;
    plug_->Ops->Dispatch(plug_, TANDEM_PLUG_GESTURES, 0, 1);
}

void PlugHost::ClearAudio(std::intptr_t rate) {
    // The protocol has no reset, but two of its messages clear state: the rate message clears
    // the DC remover, a change of response clears the biquad. The response goes to another one
    // and straight back.
    SetSampleRate(rate);
    const ParamSpec& type = kParams[kParamType];
    const std::int32_t current = Param(kParamType);
    const bool first = ParamUnitValue(kParamType, current) == 1;
    SetParam(kParamType, first ? type.max : type.min);
    SetParam(kParamType, current);
}

std::intptr_t TANDEM_CALL PlugHost::Dispatch(TandemHost* host, std::int32_t, std::int32_t id,
                                             std::intptr_t index, std::intptr_t value) {
    PlugHost& self = *reinterpret_cast<HostObject*>(host)->self;
    switch (id) {
    case TANDEM_HOST_HOST_TEXT:
        return reinterpret_cast<std::intptr_t>(self.hostText_);
    case TANDEM_HOST_PATH_MANAGER:
        return reinterpret_cast<std::intptr_t>(&self.paths_.manager);
    case TANDEM_HOST_EXCEPTION:
        if (self.report_ != nullptr)
            self.report_(self.reportContext_, Utf16ToUtf8(WideText(index)));
        return 0;
    case TANDEM_HOST_STATUS: {
        // An LV2 host has no status line: the texts go to its log. "^." and a letter is a
        // progress position, which no log wants.
        const char* text = reinterpret_cast<const char*>(value);
        if (self.status_ != nullptr && text != nullptr && text[0] != 0 &&
            std::strncmp(text, "^.", 2) != 0)
            self.status_(self.statusContext_, text);
        return 0;
    }
    case TANDEM_HOST_GESTURE:
        if (self.gesture_ != nullptr)
            self.gesture_(self.gestureContext_, std::int32_t(index), value != 0);
        return 0;
    default:
        // No main window, no translation object, no menu entries.
        return 0;
    }
}

std::int32_t TANDEM_CALL PlugHost::GetPath(TandemPathManager* manager, std::int32_t number,
                                           const char*, std::int32_t, std::int32_t, char* buffer) {
    const PlugHost& self = *reinterpret_cast<PathManager*>(manager)->self;
    const std::string& folder = self.catalogues_;
    if (number != TANDEM_PATH_CATALOGUES || buffer == nullptr) return 0;
    // The terminator needs a place too, so a folder of exactly TANDEM_PATH_BUFFER characters is
    // refused rather than cut short.
    if (folder.size() >= TANDEM_PATH_BUFFER) return 0;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return 1;
}

} // namespace tandem::lv2

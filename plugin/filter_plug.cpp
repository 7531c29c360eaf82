#include "plugin/filter_plug.h"

#include "plugin/filter_editor.h"
#include "plugin/gui_host.h"
#include "plugin/param_units.h"
#include "plugin/plug_info.h"
#include "plugin/state_record.h"

#include "graphics/dsp_library.h"
#include "platform/catalogue.h"
#include "services/missing_helpers.h"
#include "util/rounding.h"
#include "util/utf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace tandem {

void LibraryStarted() {
    SelectBiquadVariant(ChooseBiquadVariant());
}

// ---------------------------------------------------------------------------------------

// Without fences (the thread sanitizer models none): each data store is a release, so the odd
// sequence number is visible before any of them; each data load is an acquire, so the second
// sequence load cannot move above them.
void PublishedUpdate::Publish(const FilterUpdate& update) {
    const std::uint32_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    const BiquadCoefficients& c = update.coefficients;
    b0_.store(c.B0, std::memory_order_release);
    b1_.store(c.B1, std::memory_order_release);
    b2_.store(c.B2, std::memory_order_release);
    a1_.store(c.A1, std::memory_order_release);
    a2_.store(c.A2, std::memory_order_release);
    clears_.store(update.clears, std::memory_order_release);
    sequence_.store(s + 2, std::memory_order_release);
}

bool PublishedUpdate::TryRead(FilterUpdate& update) const {
    const std::uint32_t before = sequence_.load(std::memory_order_acquire);
    if ((before & 1) != 0) return false;
    FilterUpdate read;
    BiquadCoefficients& c = read.coefficients;
    c.B0 = b0_.load(std::memory_order_acquire);
    c.B1 = b1_.load(std::memory_order_acquire);
    c.B2 = b2_.load(std::memory_order_acquire);
    c.A1 = a1_.load(std::memory_order_acquire);
    c.A2 = a2_.load(std::memory_order_acquire);
    read.clears = clears_.load(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) != before) return false;
    update = read;
    return true;
}

FilterUpdate PublishedUpdate::Read() const {
    FilterUpdate update;
    while (!TryRead(update)) {
    }
    return update;
}

// ---------------------------------------------------------------------------------------

namespace {

constexpr TandemResult kPointerError = static_cast<TandemResult>(0x80004003u); // E_POINTER

std::int32_t RoundToInt(double x) {
    if (std::isnan(x)) return 0;
    return static_cast<std::int32_t>(std::clamp(RoundHalfEven(x), -2147483648.0, 2147483647.0));
}

TandemResult StreamRead(TandemStream* stream, void* buffer, std::uint32_t count) {
    return stream->Ops->Read(stream, buffer, count, nullptr);
}

TandemResult StreamWrite(TandemStream* stream, const void* buffer, std::uint32_t count) {
    return stream->Ops->Write(stream, buffer, count, nullptr);
}

void PutLE32(std::uint8_t* out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetLE32(const std::uint8_t* in) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | in[i];
    return static_cast<std::int32_t>(u);
}

} // namespace

TTestPlug::TTestPlug(std::int32_t tag, TandemHost* host)
    : TNativeTandemPlug(tag, host), guiThread_(std::this_thread::get_id()) {
    for (auto& pending : pendingControls_)
        pending.store(kNoPending, std::memory_order_relaxed);
    SetInfo(&kPlugInfo);
    SetDCRemovalOn(true);
    // The editor, hidden, owner-less, bound to this instance (where one can live).
    if (gui_display::EditorAvailable()) {
        StartGuiLibrary();
        if (auto editor = CreateFilterEditor(*this)) {
            editor_ = editor.get();
            EditorForm = std::move(editor);
        }
    }
    // The knobs' defaults (the parameter table's, which the knobs are made from).
    for (std::int32_t i = 0; i < kParamCount; ++i) {
        std::int32_t min = 0, max = 0;
        values_[i] = editor_ && editor_->SelectorRange(i, min, max) ? editor_->SelectorValueAt(i)
                                                                    : kParams[i].def;
    }
    {
        std::lock_guard guard(settingsLock_);
        filter_.FilterType = 1;
        filter_.Frequency = 100;
        filter_.Resonance = 0.5f;
        filter_.GainDB = 0;
    }
    ClearFilterState(state_);
    // Every value through the parameter path: the filter, the knobs, the read-outs and the
    // gauge agree from here on.
    for (std::int32_t i = 0; i < kPlugInfo.ParamCount; ++i) {
        const std::int32_t v = ParamExchange(i, 0, TANDEM_PARAM_GET);
        ParamExchange(i, v, TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL);
    }
    current_ = published_.Read(); // no block runs before the constructor returns
    SendHost(TANDEM_HOST_CONSTRUCTED, 0, 1);
}

std::intptr_t TTestPlug::Dispatch(std::int32_t id, std::intptr_t index, std::intptr_t value) {
    ApplyPendingControls();
    // The process-wide windows (the timers' among them) come before the base starts the
    // shared ticks for a shown editor.
    if (id == TANDEM_PLUG_EDITOR && value != 0 && editor_) PrepareForEditor(value);
    if (const std::intptr_t result = TNativeTandemPlug::Dispatch(id, index, value); result != 0)
        return result;
    if (id == TANDEM_PLUG_SAMPLE_RATE) {
        // A rate of 0 or below would make the remover's speed infinite and every sample NaN.
        if (value > 0) {
            Renderer->SampleRate = static_cast<double>(value);
            pendingRate_.store(static_cast<double>(value), std::memory_order_release);
        }
    }
    if (id == TANDEM_PLUG_EDITOR) MoveEditor(value);
    return 0;
}

void TTestPlug::MoveEditor(WindowHandle parent) {
    if (!editor_) return;
    PrepareForEditor(parent);
    editor_->MoveTo(parent);
    // The panel's window may be a new one after each move: the handle is read again, and
    // given to the host as the host knows windows (on X11, the X window's id).
    SetEditorHandle(gui_display::HostHandle(editor_->PanelHandle()));
    if (parent != 0) ReportMissingHelpers();
}

void TTestPlug::ReportMissingHelpers() {
    if (helpersReported_) return;
    helpersReported_ = true;
    // The renderer library is otherwise loaded at the first drawing, after this.
    LoadDspLibrary();
    const std::string losses = MissingHelpersText(MissingHelpers());
    if (losses.empty()) return;
    const std::string text = TANDEM_STATUS_DRAWING_WITHOUT + losses;
    SendHost(TANDEM_HOST_STATUS, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
}

void TTestPlug::IdleNotify() {
    ApplyPendingControls();
}

void TTestPlug::ShowControl(std::int32_t index, std::int32_t value) {
    editor_->SetSelectorValue(index, value);
    std::int32_t min = 0, max = 0;
    const std::int32_t shown =
        editor_->SelectorRange(index, min, max) ? editor_->SelectorValueAt(index) : value;
    editor_->ShowValue(index, shown, ValueText(index));
}

void TTestPlug::ApplyPendingControls() {
    if (!editor_ || !OnGuiThread()) return;
    for (std::int32_t i = 0; i < kParamCount; ++i) {
        const std::int64_t v = pendingControls_[i].exchange(kNoPending, std::memory_order_acq_rel);
        if (v != kNoPending) ShowControl(i, std::int32_t(v));
    }
    if (const int center = pendingCenter_.exchange(-1, std::memory_order_acq_rel); center >= 0)
        editor_->SetCenter(center != 0);
}

std::int32_t TTestPlug::ParamExchange(std::int32_t index, std::int32_t value, std::int32_t flags) {
    if (index < 0 || index >= kParamCount) return value;
    const ParamSpec& param = kParams[index];
    std::u16string hint;
    {
        std::lock_guard guard(settingsLock_);
        if (flags & TANDEM_PARAM_FRACTION)
            value = RoundToInt(value * (1.0 / 1073741824.0) * (param.max - param.min)) + param.min;
        if (flags & TANDEM_PARAM_TAKE) {
            // Stored within the range, so that a saved state never carries a value that a
            // later load would read as another encoding.
            values_[index] = std::clamp(value, param.min, param.max);
            ApplySettingLocked(index, ParamFraction(index, value));
        } else if (flags & TANDEM_PARAM_GET) {
            value = values_[index];
        }
        if (flags & TANDEM_PARAM_HINT)
            hint = Translate(Utf8ToUtf16(param.name)) + u": " + ValueTextLocked(index);
        // What waits for the GUI thread changes with the value under the same lock: the
        // latest of two threads' values is both the parameter's and the one its knob ends on.
        if ((flags & TANDEM_PARAM_CONTROL) && editor_)
            pendingControls_[index].store(value, std::memory_order_release);
    }
    // Outside the lock: the controls and the host may call back. The GUI thread shows what
    // waits: this value, or another thread's that came after it (showing this one last would
    // leave the knob on it while the parameter has the other).
    if ((flags & TANDEM_PARAM_CONTROL) && editor_ && OnGuiThread()) ApplyPendingControls();
    if (flags & TANDEM_PARAM_HINT) ShowHintText(hint, u"");
    return value;
}

void TTestPlug::ApplySetting(std::int32_t index, float x) {
    std::lock_guard guard(settingsLock_);
    ApplySettingLocked(index, x);
}

void TTestPlug::ApplySettingLocked(std::int32_t index, float x) {
    switch (index) {
    case kParamType: {
        const std::uint32_t k = FilterTypeOfFraction(x);
        if (k != filter_.FilterType) {
            filter_.FilterType = k;
            // The audio thread owns the state; it clears it with the first block that uses
            // the new type's coefficients.
            ++clears_;
        }
        break;
    }
    case kParamFreq:
        filter_.Frequency = FrequencyOfFraction(x);
        break;
    case kParamQ:
        filter_.Resonance = x;
        break;
    case kParamGain:
        filter_.GainDB = GainDBOfFraction(x);
        break;
    default:
        return;
    }
    UpdateCoefficients(filter_);
    published_.Publish({filter_.Coefficients, clears_});
}

std::u16string TTestPlug::ValueText(std::int32_t index) const {
    std::lock_guard guard(settingsLock_);
    return ValueTextLocked(index);
}

std::u16string TTestPlug::ValueTextLocked(std::int32_t index) const {
    switch (index) {
    case kParamType: {
        const std::uint32_t type = std::clamp<std::uint32_t>(filter_.FilterType, 1, 7);
        return Translate(kFilterTypeNames[type - 1]);
    }
    case kParamFreq:
        return Utf8ToUtf16(std::to_string(RoundToInt(filter_.Frequency))) + u" Hz";
    case kParamQ:
        return std::u16string(static_cast<std::size_t>(RoundToInt(filter_.Resonance * 19.0)), u'|');
    case kParamGain: {
        const std::int32_t g = RoundToInt(filter_.GainDB * 10.0);
        std::string digits = std::to_string(std::abs(static_cast<std::int64_t>(g)));
        if (digits.size() == 1)
            digits = "0." + digits;
        else
            digits.insert(digits.size() - 1, ".");
        if (filter_.GainDB < 0) digits = "-" + digits;
        return Utf8ToUtf16(digits) + u" dB";
    }
    default:
        return {};
    }
}

void TTestPlug::GetItemText(std::int32_t section, std::int32_t index, std::int32_t, char* buffer) {
    if (section != 0 || index < 0 || index >= kParamCount || buffer == nullptr) return;
    // The hint of the parameter's control (translated with the form), else the table's.
    const std::u16string hint = editor_ ? editor_->ControlHint(index) : std::u16string();
    // The host's buffer size is not passed; a name never needs more than 255 bytes.
    const std::string name =
        Utf16ToUtf8(LongHint(hint.empty() ? Translate(kParams[index].hint) : hint));
    const std::size_t length = Utf8PrefixLength(name, kItemTextLimit);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
}

void TTestPlug::RenderEffect(const float* source, float* dest, std::int32_t length) noexcept {
    // What the other threads left for this thread, taken before the block.
    if (FilterUpdate update; published_.TryRead(update)) {
        if (update.clears != current_.clears) ClearFilterState(state_);
        current_ = update;
    }
    if (const double rate = pendingRate_.exchange(0, std::memory_order_acquire); rate > 0) {
        SetDCRemoverRate(remover_, rate);
        ClearDCRemover(remover_);
    }
    if (length <= 0 || source == nullptr || dest == nullptr) return;
    const BiquadVariant variant = SelectedBiquadVariant();
    if (DCRemovalOn())
        BiquadDCBlockRoutine(variant)(current_.coefficients, state_, remover_, source, dest,
                                      length);
    else
        BiquadBlockRoutine(variant)(current_.coefficients, state_, source, dest, length);
}

std::array<std::int32_t, kParamCount> TTestPlug::Values() const {
    std::lock_guard guard(settingsLock_);
    return values_;
}

BiquadSettings TTestPlug::Settings() const {
    std::lock_guard guard(settingsLock_);
    return {filter_.FilterType, filter_.Frequency, filter_.Resonance, filter_.GainDB};
}

// ---------------------------------------------------------------------------------------
// Saved state: version, the four raw values, a flag byte; little-endian, 21 bytes.

std::int32_t TTestPlug::TransferState(TandemStream* stream, std::int32_t save) {
    if (stream == nullptr || stream->Ops == nullptr) return kPointerError;
    return save != 0 ? SaveState(stream) : LoadState(stream);
}

std::int32_t TTestPlug::SaveState(TandemStream* stream) {
    if (stream->Ops->Write == nullptr) return kPointerError;
    std::uint8_t version[4];
    std::uint8_t values[4 * kParamCount];
    PutLE32(version, kStateVersion);
    const auto current = Values();
    for (std::int32_t i = 0; i < kParamCount; ++i)
        PutLE32(values + 4 * i, current[i]);
    const std::uint8_t flags = DCRemovalOn() ? kStateFlagsDCRemoval : 0;
    // A failed write (a negative result) ends the save: reporting the last write's success
    // would hide a truncated record. Any success code, S_FALSE included, is a write that
    // took its bytes, and the save goes on.
    TandemResult result = StreamWrite(stream, version, sizeof version);
    if (result < 0) return result;
    result = StreamWrite(stream, values, sizeof values);
    if (result < 0) return result;
    return StreamWrite(stream, &flags, 1);
}

std::int32_t TTestPlug::LoadState(TandemStream* stream) {
    if (stream->Ops->Read == nullptr) return kPointerError;
    // Everything is read into a temporary record first; a failed or short read (S_FALSE)
    // applies nothing. Without a byte count nothing else tells how much a read delivered,
    // so any answer but S_OK counts as short.
    std::uint8_t version[4] = {};
    TandemResult result = StreamRead(stream, version, sizeof version);
    if (result != TANDEM_S_OK) return result;
    const std::int32_t v = GetLE32(version);
    if (v > kStateVersion) return result;
    std::uint8_t raw[4 * kParamCount] = {};
    result = StreamRead(stream, raw, sizeof raw);
    if (result != TANDEM_S_OK) return result;
    std::uint8_t flags = 0;
    if (v >= 2) {
        result = StreamRead(stream, &flags, 1);
        if (result != TANDEM_S_OK) return result;
    }

    std::array<std::int32_t, kParamCount> loaded;
    for (std::int32_t i = 0; i < kParamCount; ++i)
        loaded[i] = GetLE32(raw + 4 * i);
    // Type values below the knob's minimum come from the older encoding (tens of 1..7).
    const ParamSpec& type = kParams[kParamType];
    if (loaded[kParamType] < type.min) {
        const double t = (loaded[kParamType] / 10 - 0.5) / 7; // integer division first
        const double converted = RoundHalfEven((type.max - type.min) * t) + type.min;
        loaded[kParamType] =
            static_cast<std::int32_t>(std::clamp<double>(converted, type.min, type.max));
    }
    SetDCRemovalOn(v >= 2 && (flags & kStateFlagsDCRemoval) != 0);
    // The switch shows the loaded flag, without telling anyone.
    if (editor_) {
        pendingCenter_.store(DCRemovalOn() ? 1 : 0, std::memory_order_release);
        ApplyPendingControls();
    }
    {
        std::lock_guard guard(settingsLock_);
        values_ = loaded;
    }
    for (std::int32_t i = 0; i < kPlugInfo.ParamCount; ++i) {
        const std::int32_t value = ParamExchange(i, 0, TANDEM_PARAM_GET);
        ParamExchange(i, value, TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL);
    }
    return result;
}

} // namespace tandem

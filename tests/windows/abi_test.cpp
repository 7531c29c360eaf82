// The 32-bit ABI of TandemPlug.dll as a foreign host meets it: the export table, the byte
// offsets of every record the host reads, stdcall with the documented argument lists on
// every slot, any stack alignment of 4, and the floating-point control words left as the
// host set them. Nothing here goes through the protocol header's structs: offsets are read
// as bytes, calls go through an assembly thunk that measures what the callee popped.
#include "platform/module.h"
#include "platform/win32/windows_api.h"
#include "plugin/protocol.h"
#include "tests/windows/abi_inside.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Calls `fn` with `count` 32-bit arguments, the stack pointer at the call instruction being
// `misalign` bytes below a 16-byte boundary; writes how many bytes the callee removed from
// the stack into `popped`. Returns EAX.
extern "C" std::uint32_t tandem_call_misaligned(const void* fn, const std::uint32_t* args,
                                                std::uint32_t count, std::uint32_t misalign,
                                                std::int32_t* popped);
asm(R"(
    .text
    .globl _tandem_call_misaligned
_tandem_call_misaligned:
    pushl %ebp
    movl  %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl  16(%ebp), %ecx
    leal  (,%ecx,4), %ebx
    movl  %esp, %edi
    subl  %ebx, %edi
    subl  $64, %edi
    andl  $-16, %edi
    subl  20(%ebp), %edi
    movl  %edi, %esp
    movl  12(%ebp), %esi
    xorl  %edx, %edx
1:  cmpl  %ecx, %edx
    jae   2f
    movl  (%esi,%edx,4), %eax
    movl  %eax, (%edi,%edx,4)
    incl  %edx
    jmp   1b
2:  movl  8(%ebp), %eax
    call  *%eax
    movl  %esp, %ecx
    subl  %edi, %ecx
    movl  24(%ebp), %edx
    movl  %ecx, (%edx)
    leal  -12(%ebp), %esp
    popl  %ebx
    popl  %edi
    popl  %esi
    popl  %ebp
    ret

    # stdcall with one argument: answers the stack pointer as the call left it.
    .globl _tandem_stack_at_call@4
_tandem_stack_at_call@4:
    leal  4(%esp), %eax
    ret   $4
)");
extern "C" std::uint32_t __stdcall tandem_stack_at_call(std::uint32_t);

namespace {

std::uint16_t X87Control() {
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
void SetX87Control(std::uint16_t cw) {
    asm volatile("fldcw %0" : : "m"(cw));
}
// The control half of MXCSR: the status bits (0..5) are sticky flags any arithmetic sets.
std::uint32_t MxcsrControl() {
    std::uint32_t v;
    asm volatile("stmxcsr %0" : "=m"(v));
    return v & ~0x3Fu;
}
void SetMxcsr(std::uint32_t v) {
    asm volatile("ldmxcsr %0" : : "m"(v));
}

template <typename T> std::uint32_t Arg(T value) {
    if constexpr (std::is_pointer_v<T>)
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
    else
        return static_cast<std::uint32_t>(value);
}

std::int32_t ReadI32(const void* base, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(base) + offset, 4);
    return v;
}
const void* ReadPtr(const void* base, std::size_t offset) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(ReadI32(base, offset)));
}

// ---------------------------------------------------------------------------------------
// A host object laid out by hand: its table at 0, two words of host data the plug-in must
// not depend on, the window handle at 12, and an inaccessible page right behind it, so that
// any read past the 16 bytes faults.

constexpr std::uint32_t kHostWindow = 0x00C0FFEE;
std::vector<std::int32_t> g_messages;
// The control words each callback into the host found: the library's own during its calls.
struct Words {
    std::uint16_t x87;
    std::uint32_t mxcsr;
};
std::vector<Words> g_callbackWords;
void NoteWords() {
    g_callbackWords.push_back({X87Control(), MxcsrControl()});
}

std::intptr_t __stdcall HostDispatch(void*, std::int32_t, std::int32_t id, std::intptr_t,
                                     std::intptr_t) {
    g_messages.push_back(id);
    NoteWords();
    return 0;
}
void __stdcall HostParamChanged(void*, std::int32_t, std::int32_t, std::int32_t) {
    NoteWords();
}
void __stdcall HostShowHint(void*, std::int32_t, const char*) {
    NoteWords();
}
const void* const kHostOps[3] = {reinterpret_cast<const void*>(&HostDispatch),
                                 reinterpret_cast<const void*>(&HostParamChanged),
                                 reinterpret_cast<const void*>(&HostShowHint)};

class GuardedHost {
public:
    GuardedHost() {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
        object_ = base_ + page_ - 16;
        const std::uint32_t words[4] = {Arg(kHostOps), 0xDEAD0001u, 0xDEAD0002u, kHostWindow};
        std::memcpy(object_, words, sizeof words);
    }
    ~GuardedHost() { VirtualFree(base_, 0, MEM_RELEASE); }
    void* Object() const { return object_; }

private:
    std::size_t page_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* object_ = nullptr;
};

// A top-level window of the host, for message 0, and the host's loop: everything queued for
// the thread dispatched, `after` run after each message.
class HostWindow {
public:
    HostWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"AbiHostWindow";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                                50, 500, 200, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~HostWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    HWND Handle() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

// The host's loop for a moment: until two quiet rounds, or a third of a second when the
// editor's timers keep it busy (its knobs and the hint tracking tick all the time).
template <typename After> int DispatchEverything(After after) {
    int count = 0;
    MSG m;
    const DWORD start = GetTickCount();
    for (int quiet = 0; quiet < 2 && GetTickCount() - start < 300;) {
        if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ++quiet;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT);
            continue;
        }
        quiet = 0;
        TranslateMessage(&m);
        DispatchMessageW(&m);
        after();
        ++count;
    }
    return count;
}

// A COM-style stream as a host hands it over, with its own stdcall table: it records every
// call, so that the record's layout and the way it is moved are both visible.
struct RawStream {
    const void* const* ops;
    std::vector<std::uint8_t> bytes;
    std::size_t readAt = 0;
    std::vector<std::uint32_t> counts; // bytes asked for by each Read or Write
    bool movedPointerGiven = false;

    RawStream();
    explicit RawStream(std::vector<std::uint8_t> content) : RawStream() {
        bytes = std::move(content);
    }
};

std::int32_t __stdcall StreamQuery(RawStream*, const void*, void** object) {
    if (object) *object = nullptr;
    return std::int32_t(0x80004002u); // E_NOINTERFACE
}
std::uint32_t __stdcall StreamAddRef(RawStream*) {
    return 1;
}
std::uint32_t __stdcall StreamRelease(RawStream*) {
    return 1;
}
std::int32_t __stdcall StreamRead(RawStream* s, void* buffer, std::uint32_t count,
                                  std::uint32_t* moved) {
    s->counts.push_back(count);
    s->movedPointerGiven = s->movedPointerGiven || moved != nullptr;
    const std::size_t n = std::min<std::size_t>(count, s->bytes.size() - s->readAt);
    std::memcpy(buffer, s->bytes.data() + s->readAt, n);
    s->readAt += n;
    return n == count ? 0 : 1; // S_FALSE for a short read
}
std::int32_t __stdcall StreamWrite(RawStream* s, const void* buffer, std::uint32_t count,
                                   std::uint32_t* moved) {
    s->counts.push_back(count);
    s->movedPointerGiven = s->movedPointerGiven || moved != nullptr;
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    s->bytes.insert(s->bytes.end(), p, p + count);
    return 0;
}
const void* const kStreamOps[5] = {
    reinterpret_cast<const void*>(&StreamQuery), reinterpret_cast<const void*>(&StreamAddRef),
    reinterpret_cast<const void*>(&StreamRelease), reinterpret_cast<const void*>(&StreamRead),
    reinterpret_cast<const void*>(&StreamWrite)};
RawStream::RawStream() : ops(kStreamOps) {}

// ---------------------------------------------------------------------------------------

std::string PluginPath() {
    return tandem::FolderOf(tandem::ExecutablePath()) + "TandemPlug.dll";
}

struct ExportTable {
    std::uint32_t functions = 0;
    std::vector<std::string> names;
    std::vector<std::uint32_t> rvas; // by name
};

ExportTable ReadExports(HMODULE module) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ExportTable table;
    if (dir.VirtualAddress == 0) return table;
    const auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    table.functions = exp->NumberOfFunctions;
    const auto* names = reinterpret_cast<const std::uint32_t*>(base + exp->AddressOfNames);
    const auto* ordinals =
        reinterpret_cast<const std::uint16_t*>(base + exp->AddressOfNameOrdinals);
    const auto* functions = reinterpret_cast<const std::uint32_t*>(base + exp->AddressOfFunctions);
    for (std::uint32_t i = 0; i < exp->NumberOfNames; ++i) {
        table.names.emplace_back(reinterpret_cast<const char*>(base + names[i]));
        table.rvas.push_back(functions[ordinals[i]]);
    }
    return table;
}

std::vector<std::string> ReadImports(HMODULE module) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> names;
    if (dir.VirtualAddress == 0) return names;
    for (const auto* d =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         d->Name != 0; ++d) {
        std::string name(reinterpret_cast<const char*>(base + d->Name));
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(name);
    }
    return names;
}

bool InsideModule(HMODULE module, const void* address) {
    HMODULE owner = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &owner) &&
           owner == module;
}

// The library loaded afresh for one test, and unloaded after it.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(L"TandemPlug.dll");
        if (!module_)
            module_ = LoadLibraryW(std::wstring(PluginPath().begin(), PluginPath().end()).c_str());
        ASSERT_NE(module_, nullptr) << PluginPath();
        entry_ = reinterpret_cast<const void*>(GetProcAddress(module_, "CreatePlugInstance"));
        ASSERT_NE(entry_, nullptr);
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }

    // Calls slot `slot` of the instance's table (or the entry when `slot` is -1) with `args`
    // and checks that the callee removed exactly the arguments from the stack.
    std::uint32_t Call(const void* fn, std::vector<std::uint32_t> args, std::uint32_t misalign,
                       const char* what) {
        std::int32_t popped = -1;
        const std::uint32_t result =
            tandem_call_misaligned(fn, args.data(), std::uint32_t(args.size()), misalign, &popped);
        EXPECT_EQ(popped, std::int32_t(4 * args.size()))
            << what << " is not stdcall with " << args.size() << " arguments";
        return result;
    }
    const void* Slot(const void* plug, int slot) {
        return ReadPtr(ReadPtr(plug, 0), std::size_t(4 * slot));
    }

    HMODULE module_ = nullptr;
    const void* entry_ = nullptr;
};

// The harness itself: the thunk leaves the stack exactly as misaligned as asked.
TEST(Thunk, CallsWithTheRequestedMisalignment) {
    for (std::uint32_t misalign : {0u, 4u, 8u, 12u}) {
        std::int32_t popped = -1;
        const std::uint32_t arg = 0;
        const std::uint32_t esp = tandem_call_misaligned(
            reinterpret_cast<const void*>(&tandem_stack_at_call), &arg, 1, misalign, &popped);
        EXPECT_EQ((esp + misalign) % 16, 0u) << misalign;
        EXPECT_EQ(popped, 4);
    }
}

TEST_F(Library, ExportsOnlyTheUndecoratedEntry) {
    const ExportTable table = ReadExports(module_);
    std::printf("export table of TandemPlug.dll: %u function(s)\n", table.functions);
    for (std::size_t i = 0; i < table.names.size(); ++i)
        std::printf("  %s  RVA 0x%08X\n", table.names[i].c_str(), table.rvas[i]);
    EXPECT_EQ(table.functions, 1u);
    ASSERT_EQ(table.names, std::vector<std::string>{"CreatePlugInstance"});
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(module_) + table.rvas[0], entry_);
    for (const char* decorated :
         {"CreatePlugInstance@8", "_CreatePlugInstance@8", "_CreatePlugInstance"}) {
        SCOPED_TRACE(decorated);
        EXPECT_EQ(GetProcAddress(module_, decorated), nullptr);
    }
}

// A user's machine has no MinGW runtime: the library carries it inside.
TEST_F(Library, ImportsOnlySystemLibraries) {
    const std::vector<std::string> imports = ReadImports(module_);
    std::string list;
    for (const std::string& name : imports)
        list += name + " ";
    std::printf("imports of TandemPlug.dll: %s\n", list.c_str());
    for (const std::string& name : imports) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(name == "kernel32.dll" || name == "msvcrt.dll" || name == "advapi32.dll" ||
                    name == "user32.dll" || name == "gdi32.dll" || name == "shell32.dll" ||
                    name == "ole32.dll" || name == "winmm.dll");
    }
}

TEST_F(Library, RecordOffsetsAsTheHostReadsThem) {
    GuardedHost host;
    const void* plug = reinterpret_cast<const void*>(
        Call(entry_, {Arg(host.Object()), 0x5A5A1234u}, 0, "CreatePlugInstance"));
    ASSERT_NE(plug, nullptr);

    // The plug-in object.
    const void* ops = ReadPtr(plug, 0);
    EXPECT_TRUE(InsideModule(module_, ops)) << "operation table at offset 0";
    EXPECT_EQ(ReadI32(plug, 4), 0x5A5A1234) << "Tag at offset 4";
    const void* info = ReadPtr(plug, 8);
    EXPECT_TRUE(InsideModule(module_, info)) << "Info at offset 8";
    EXPECT_EQ(ReadI32(plug, 12), 0) << "EditorHandle at offset 12";
    for (std::size_t offset = 16; offset < 148; offset += 4)
        EXPECT_EQ(ReadI32(plug, offset), 0) << "reserved word at " << offset;
    EXPECT_EQ(ReadPtr(plug, 148), host.Object()) << "Host at offset 148";

    // The info record, 152 bytes.
    EXPECT_EQ(ReadI32(info, 0), 1) << "Version at 0";
    EXPECT_STREQ(static_cast<const char*>(ReadPtr(info, 4)), "Tandem Plain Filter");
    EXPECT_STREQ(static_cast<const char*>(ReadPtr(info, 8)), "Plain Filter");
    EXPECT_EQ(std::uint32_t(ReadI32(info, 12)), 0x00400000u) << "Flags at 12";
    EXPECT_EQ(ReadI32(info, 16), 4) << "ParamCount at 16";
    for (std::size_t offset = 20; offset < 152; offset += 4)
        EXPECT_EQ(ReadI32(info, offset), 0) << "host field at " << offset;
    EXPECT_TRUE(InsideModule(module_, static_cast<const std::uint8_t*>(info) + 151));

    // The 20 slots: the eight an effect offers live in the library, the rest are empty.
    for (int slot = 0; slot < 20; ++slot) {
        SCOPED_TRACE(slot);
        if (slot < 8)
            EXPECT_TRUE(InsideModule(module_, Slot(plug, slot)));
        else
            EXPECT_EQ(Slot(plug, slot), nullptr);
    }
    std::printf("measured: plug-in object Ops@0 Tag@4 Info@8 EditorHandle@12 Host@148; info "
                "Version@0 FullName@4 BriefName@8 Flags@12 ParamCount@16, host fields 20..151 "
                "zero; host window read at 12 of a 16-byte host object\n");
    Call(Slot(plug, 0), {Arg(plug)}, 0, "DestroyInstance");
}

// Every slot with its documented arguments, at every stack alignment a 32-bit host may
// produce, and with control words no compiler would choose: the callee pops its arguments,
// nothing faults on an aligned spill, and the words come back as the host set them.
TEST_F(Library, EverySlotIsStdcallAtAnyAlignmentAndKeepsTheControlWords) {
    struct ControlWords {
        const char* host;
        std::uint16_t x87;
        std::uint32_t mxcsr;
    };
    const ControlWords states[] = {
        {"MSVC default", 0x027F, 0x1F80},
        {"64-bit x87, invalid/zero/overflow unmasked", 0x1332, 0x1900},
        {"truncating, 24-bit x87, flush to zero", 0x0C7F, 0xFFC0},
    };
    const std::uint16_t saved_x87 = X87Control();
    const std::uint32_t saved_mxcsr = MxcsrControl();
    GuardedHost host;
    HostWindow window;
    ASSERT_NE(window.Handle(), nullptr);
    for (const ControlWords& state : states) {
        for (std::uint32_t misalign : {0u, 4u, 8u, 12u}) {
            SCOPED_TRACE(std::string(state.host) + ", stack " + std::to_string(misalign) +
                         " below 16");
            SetX87Control(state.x87);
            SetMxcsr(state.mxcsr);
            // Bit 6 of the x87 word always reads as 1: compare with what the unit holds.
            const std::uint16_t x87 = X87Control();
            auto words_kept = [&](const char* after) {
                EXPECT_EQ(X87Control(), x87) << "x87 control word after " << after;
                EXPECT_EQ(MxcsrControl(), state.mxcsr & ~0x3Fu) << "MXCSR after " << after;
                SetX87Control(state.x87);
                SetMxcsr(state.mxcsr);
            };
            const void* plug = reinterpret_cast<const void*>(
                Call(entry_, {Arg(host.Object()), 7u}, misalign, "CreatePlugInstance"));
            words_kept("CreatePlugInstance");
            ASSERT_NE(plug, nullptr);
            const std::uint32_t self = Arg(plug);

            EXPECT_EQ(Call(Slot(plug, 1), {self, 50u, 0u, 0u}, misalign, "Dispatch"), 1u);
            EXPECT_EQ(Call(Slot(plug, 1), {self, 4u, 0u, 48000u}, misalign, "Dispatch"), 0u);
            // Message 0 with the host's window: the editor's panel becomes a system child
            // window of it, and that window's handle is the editor handle.
            EXPECT_EQ(
                Call(Slot(plug, 1), {self, 0u, 0u, Arg(window.Handle())}, misalign, "Dispatch"),
                0u);
            words_kept("Dispatch (message 0, show)");
            const HWND editor = HWND(std::uintptr_t(std::uint32_t(ReadI32(plug, 12))));
            EXPECT_TRUE(IsWindow(editor));
            EXPECT_EQ(GetParent(editor), window.Handle());
            // The host's own loop runs the editor from here (its paint, the pointer's hint):
            // every message it dispatches to the plug-in's windows calls into the library.
            // The pointer over the panel makes the plug-in send its hint to the host from
            // inside such a message, under the library's own words.
            if (IsWindow(editor)) PostMessageW(editor, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
            g_callbackWords.clear();
            const int dispatched = DispatchEverything([&] { words_kept("a dispatched message"); });
            EXPECT_GT(dispatched, 0) << "the editor made no message for the host's loop";
            EXPECT_FALSE(g_callbackWords.empty()) << "no hint from the host's loop";
            for (const Words& w : g_callbackWords) {
                EXPECT_EQ(w.x87 & 0x0F3F, 0x023F) << "x87 word inside the library";
                EXPECT_EQ(w.mxcsr, 0x1F80u) << "MXCSR inside the library";
            }
            EXPECT_EQ(Call(Slot(plug, 1), {self, 0u, 0u, 0u}, misalign, "Dispatch"), 0u);
            words_kept("Dispatch (message 0, hide)");
            EXPECT_FALSE(IsWindow(editor) && GetParent(editor) == window.Handle())
                << "the panel left the host's window";
            DispatchEverything([&] { words_kept("a dispatched message"); });
            Call(Slot(plug, 2), {self}, misalign, "IdleNotify");
            char name[256] = {};
            Call(Slot(plug, 4), {self, 0u, 1u, 0u, Arg(name)}, misalign, "GetItemText");
            EXPECT_STRNE(name, "");
            EXPECT_EQ(Call(Slot(plug, 5), {self, 1u, 42u, 0u}, misalign, "HostEvent"), 0u);
            EXPECT_EQ(Call(Slot(plug, 6), {self, 5u, 123u, 1u}, misalign, "ParamExchange"), 123u);
            EXPECT_EQ(Call(Slot(plug, 6), {self, 1u, 1u << 29, 0x21u}, misalign, "ParamExchange"),
                      512u);
            EXPECT_EQ(Call(Slot(plug, 6), {self, 1u, 0u, 2u}, misalign, "ParamExchange"), 512u);
            words_kept("ParamExchange");
            float audio[64] = {};
            for (int i = 0; i < 64; ++i)
                audio[i] = float((i * 37) % 11) / 11.0f - 0.5f;
            Call(Slot(plug, 7), {self, Arg(audio), Arg(audio), 32u}, misalign, "RenderEffect");
            words_kept("RenderEffect");
            RawStream saved;
            EXPECT_EQ(Call(Slot(plug, 3), {self, Arg(&saved), 1u}, misalign, "TransferState"), 0u);
            EXPECT_EQ(saved.bytes.size(), 21u);
            RawStream load(saved.bytes);
            EXPECT_EQ(Call(Slot(plug, 3), {self, Arg(&load), 0u}, misalign, "TransferState"), 0u);
            words_kept("TransferState");
            Call(Slot(plug, 0), {self}, misalign, "DestroyInstance");
            words_kept("DestroyInstance");
        }
    }
    SetX87Control(saved_x87);
    SetMxcsr(saved_mxcsr);
}

TEST_F(Library, StateRecordIs21LittleEndianBytesMovedThroughReadAndWrite) {
    GuardedHost host;
    const void* plug = reinterpret_cast<const void*>(
        Call(entry_, {Arg(host.Object()), 3u}, 4, "CreatePlugInstance"));
    ASSERT_NE(plug, nullptr);
    const std::uint32_t self = Arg(plug);

    RawStream saved;
    EXPECT_EQ(Call(Slot(plug, 3), {self, Arg(&saved), 1u}, 4, "TransferState"), 0u);
    const std::vector<std::uint8_t> defaults = {0x02, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00,
                                                0x00, 0x00, 0x02, 0x00, 0x00, 0xA9, 0x00,
                                                0x00, 0x00, 0xA4, 0x02, 0x00, 0x00, 0x01};
    EXPECT_EQ(saved.bytes, defaults);
    EXPECT_EQ(saved.counts, (std::vector<std::uint32_t>{4, 16, 1}));
    EXPECT_FALSE(saved.movedPointerGiven);

    // Values whose every byte differs, and the switch off: read back field by field.
    RawStream load({0x02, 0,    0,    0, 0xBC, 0x02, 0,    0, 0x01, 0x03, 0,
                    0,    0x02, 0x01, 0, 0,    0x04, 0x03, 0, 0,    0x00});
    EXPECT_EQ(Call(Slot(plug, 3), {self, Arg(&load), 0u}, 4, "TransferState"), 0u);
    EXPECT_EQ(load.counts, (std::vector<std::uint32_t>{4, 16, 1}));
    EXPECT_FALSE(load.movedPointerGiven);
    EXPECT_EQ(Call(Slot(plug, 6), {self, 0u, 0u, 2u}, 4, "ParamExchange"), 700u);
    EXPECT_EQ(Call(Slot(plug, 6), {self, 1u, 0u, 2u}, 4, "ParamExchange"), 0x301u);
    EXPECT_EQ(Call(Slot(plug, 6), {self, 2u, 0u, 2u}, 4, "ParamExchange"), 0x102u);
    EXPECT_EQ(Call(Slot(plug, 6), {self, 3u, 0u, 2u}, 4, "ParamExchange"), 0x304u);
    RawStream again;
    Call(Slot(plug, 3), {self, Arg(&again), 1u}, 4, "TransferState");
    EXPECT_EQ(again.bytes, load.bytes);
    Call(Slot(plug, 0), {self}, 4, "DestroyInstance");
}

// What a careless host passes: a defined answer and no fault.
TEST_F(Library, NullStreamsNullBuffersAndUnalignedAudio) {
    GuardedHost host;
    auto create = [&] {
        return reinterpret_cast<const void*>(
            Call(entry_, {Arg(host.Object()), 5u}, 0, "CreatePlugInstance"));
    };
    const void* plug = create();
    ASSERT_NE(plug, nullptr);
    const std::uint32_t self = Arg(plug);

    // Streams: none, one without a table, one whose table has no Read or Write.
    const void* const emptyOps[5] = {};
    const void* const* tableless = nullptr;
    const void* const* empty = emptyOps;
    for (std::uint32_t save : {0u, 1u}) {
        SCOPED_TRACE(save ? "save" : "load");
        EXPECT_NE(Call(Slot(plug, 3), {self, 0u, save}, 0, "TransferState"), 0u);
        EXPECT_NE(Call(Slot(plug, 3), {self, Arg(&tableless), save}, 0, "TransferState"), 0u);
        EXPECT_NE(Call(Slot(plug, 3), {self, Arg(&empty), save}, 0, "TransferState"), 0u);
    }
    // A short record applies nothing.
    RawStream shortRecord({0x02, 0, 0, 0, 0xBC, 0x02});
    EXPECT_EQ(Call(Slot(plug, 3), {self, Arg(&shortRecord), 0u}, 0, "TransferState"), 1u);
    EXPECT_EQ(Call(Slot(plug, 6), {self, 0u, 0u, 2u}, 0, "ParamExchange"), 100u);

    // Null buffers with length 0, and null buffers with a length: nothing is touched.
    float probe[4] = {1, 2, 3, 4};
    Call(Slot(plug, 7), {self, 0u, 0u, 0u}, 0, "RenderEffect");
    Call(Slot(plug, 7), {self, 0u, 0u, 64u}, 0, "RenderEffect");
    Call(Slot(plug, 7), {self, Arg(probe), 0u, 2u}, 0, "RenderEffect");
    Call(Slot(plug, 7), {self, 0u, Arg(probe), 2u}, 0, "RenderEffect");
    Call(Slot(plug, 7), {self, Arg(probe), Arg(probe), 0u}, 0, "RenderEffect");
    Call(Slot(plug, 7), {self, Arg(probe), Arg(probe), std::uint32_t(-5)}, 0, "RenderEffect");
    EXPECT_EQ(probe[0], 1);
    EXPECT_EQ(probe[3], 4);
    Call(Slot(plug, 0), {self}, 0, "DestroyInstance");

    // Unaligned blocks, one byte and one float off every boundary, render what an aligned
    // block renders.
    constexpr int kFrames = 333;
    alignas(16) float input[2 * kFrames];
    for (int i = 0; i < 2 * kFrames; ++i)
        input[i] = float((i * 7919) % 2003) / 2003.0f - 0.5f;
    std::vector<float> reference(2 * kFrames);
    {
        const void* p = create();
        Call(Slot(p, 7), {Arg(p), Arg(input), Arg(reference.data()), std::uint32_t(kFrames)}, 0,
             "RenderEffect");
        Call(Slot(p, 0), {Arg(p)}, 0, "DestroyInstance");
    }
    for (std::size_t offset : {1u, 4u, 6u}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        alignas(16) std::uint8_t in[sizeof input + 16], out[sizeof input + 16];
        std::memcpy(in + offset, input, sizeof input);
        const void* p = create();
        Call(Slot(p, 7), {Arg(p), Arg(in + offset), Arg(out + offset), std::uint32_t(kFrames)}, 0,
             "RenderEffect");
        EXPECT_EQ(std::memcmp(out + offset, reference.data(), sizeof input), 0);
        // In place, unaligned.
        Call(Slot(p, 0), {Arg(p)}, 0, "DestroyInstance");
        p = create();
        Call(Slot(p, 7), {Arg(p), Arg(in + offset), Arg(in + offset), std::uint32_t(kFrames)}, 0,
             "RenderEffect");
        EXPECT_EQ(std::memcmp(in + offset, reference.data(), sizeof input), 0);
        Call(Slot(p, 0), {Arg(p)}, 0, "DestroyInstance");
    }
}

// The library picks its loop for the processor when it loads: the packed one where CPUID leaf
// 0x80000001 reports bit 31 (3DNow!), the standard one in SSE2 doubles otherwise. The
// library's output is compared with both loops run here on the same coefficients.
TEST_F(Library, RendersWithTheLoopTheProcessorCalls) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __asm__ volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(0x80000000u));
    bool has3DNow = false;
    if (eax >= 0x80000001u) {
        __asm__ volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(0x80000001u));
        has3DNow = (edx >> 31) & 1;
    }
    std::printf("CPUID 0x80000001 EDX bit 31 (3DNow!): %d\n", int(has3DNow));
    EXPECT_EQ(tandem::abi_test::ProcessorHas3DNow(), has3DNow);

    constexpr int kFrames = 2000;
    std::vector<float> input(2 * kFrames);
    for (int i = 0; i < 2 * kFrames; ++i)
        input[i] = float(std::sin(0.1 * i) * 0.7 + ((i * 31) % 17) / 170.0);

    // A resonant peaking filter, where single and double precision part ways quickly.
    GuardedHost host;
    const std::vector<std::pair<int, int>> settings = {{0, 600}, {1, 300}, {2, 1024}, {3, 1024}};
    const void* plug = reinterpret_cast<const void*>(
        Call(entry_, {Arg(host.Object()), 1u}, 0, "CreatePlugInstance"));
    ASSERT_NE(plug, nullptr);
    for (const auto& [index, value] : settings)
        Call(Slot(plug, 6), {Arg(plug), std::uint32_t(index), std::uint32_t(value), 1u}, 0,
             "ParamExchange");
    std::vector<float> fromLibrary(2 * kFrames);
    Call(Slot(plug, 7), {Arg(plug), Arg(input.data()), Arg(fromLibrary.data()), kFrames}, 0,
         "RenderEffect");
    Call(Slot(plug, 0), {Arg(plug)}, 0, "DestroyInstance");

    const std::vector<float> standard =
        tandem::abi_test::RenderWithLoop(host.Object(), false, settings, input);
    const std::vector<float> packed =
        tandem::abi_test::RenderWithLoop(host.Object(), true, settings, input);
    ASSERT_NE(standard, packed) << "the two loops must be told apart by this signal";
    EXPECT_EQ(fromLibrary, has3DNow ? packed : standard);
}

TEST(LibraryLoad, LoadingAndUnloadingKeepTheControlWords) {
    const std::uint16_t saved_x87 = X87Control();
    const std::uint32_t saved_mxcsr = MxcsrControl();
    SetX87Control(0x0C7F);
    SetMxcsr(0xFFC0);
    HMODULE module = LoadLibraryW(L"TandemPlug.dll");
    EXPECT_EQ(X87Control(), 0x0C7F);
    EXPECT_EQ(MxcsrControl(), 0xFFC0u);
    ASSERT_NE(module, nullptr);
    FreeLibrary(module);
    EXPECT_EQ(X87Control(), 0x0C7F);
    EXPECT_EQ(MxcsrControl(), 0xFFC0u);
    SetX87Control(saved_x87);
    SetMxcsr(saved_mxcsr);
}

// The window handle comes from the fourth word of the host object: built here through the
// library's classes, because the handle is kept inside and never shown to the host.
TEST(HostObject, WindowHandleIsReadAtOffset12) {
    GuardedHost host;
    EXPECT_EQ(tandem::abi_test::ApplicationHandleAfterConstruction(host.Object()),
              std::intptr_t(kHostWindow));
}

} // namespace

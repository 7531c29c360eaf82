#include "text/quick_font.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "framework/graphics.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "services/library_locator.h"
#include "text/font_cache_binding.h"
#include "util/rounding.h"
#include "util/utf.h"

namespace tandem {
namespace {

// Stands for a side without limit, 2^20 pixels: a double holds it exactly, and it stays far inside
// the 32-bit range when rounded.
constexpr double kHuge = 1048576;
constexpr std::uint32_t kMeasureBits = QTJ_MeasureMask;

std::string Lower(std::string text) {
    // The cast matters: std::tolower is undefined for negative values, which a signed char gives
    // for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool SameText(const std::string& a, const std::string& b) {
    return Lower(a) == Lower(b);
}

float ClampHeight(float v) {
    // Infinity and NaN become 16, the height of a new font. The sign is dropped, so -11 gives 11,
    // and 0 is raised to 1.
    if (!std::isfinite(v)) return 16;
    return std::clamp(std::abs(v), 1.0f, 1000.0f);
}

// Ties to even in every rounding mode, saturating; infinities count as no number.
std::int32_t RoundInt(double v) {
    return std::isfinite(v) ? RoundToInt32Saturated(v) : 0;
}

// A font object without a table is no font object.
TFontCacheFont* Usable(TFontCacheFont* f) {
    return f && f->Ops ? f : nullptr;
}

struct Registries {
    // Held by pointer, so a TQuickFont* handed out stays valid when the vector grows.
    std::vector<std::unique_ptr<TQuickFont>> styles;
    std::vector<std::string> folders;
    // Tells folders already chosen from the state before the first use, when FontFolders fills in
    // the defaults.
    bool folders_set = false;
    std::vector<TSystemFontRecord> system_fonts;
};

Registries& R() {
    static Registries r;
    return r;
}

std::string EnsureSeparator(std::string folder) {
    // Callers append file names directly to the result. An empty folder stays empty, as a lone
    // separator would mean the root.
    if (!folder.empty() && folder.back() != kPathSeparator && folder.back() != '/')
        folder.push_back(kPathSeparator);
    return folder;
}

bool HasFolder(const std::string& f) {
    return f.find_first_of("/\\") != std::string::npos;
}

std::string BareName(const std::string& f) {
    const auto slash = f.find_last_of("/\\");
    return slash == std::string::npos ? f : f.substr(slash + 1);
}

bool HasExtension(const std::string& f) {
    // Only the bare name counts, so the dot in "fonts.d/arial" is no extension; nor is a leading
    // dot, as in ".ttf".
    const std::string bare = BareName(f);
    const auto dot = bare.find_last_of('.');
    return dot != std::string::npos && dot > 0;
}

std::string SharedFolderFromRegistry() {
    const char* key = "Software\\Corvane\\Shared\\Paths";
    // The user's setting wins over the machine's, and an empty value is passed over like a missing
    // one.
    for (RegHive hive : {RegHive::CurrentUser, RegHive::LocalMachine})
        if (auto v = RegReadString(hive, key, "Shared DLLs"); v && !v->empty())
            return EnsureSeparator(Utf16ToUtf8(*v));
    return {};
}

std::vector<std::string> DefaultFontFolders() {
    std::string system;
    if (const char* dir = std::getenv("TANDEM_FONTS_DIR"); dir && *dir) system = dir;
#ifdef _WIN32
    // The system's font folder.
    else if (const char* windows = std::getenv("WINDIR"); windows && *windows)
        system = std::string(windows) + "\\Fonts";
    else
        system = "C:\\Windows\\Fonts";
#else
    else
        system = "/usr/share/fonts/truetype";
#endif
    std::vector<std::string> folders{EnsureSeparator(system)};
    // Without a shared folder the second would be relative to whatever the current folder is.
    const std::string shared = SharedFolderFromRegistry();
    if (shared.empty()) return folders;
    folders.push_back(shared + "Artwork" + kPathSeparator + "Fonts" + kPathSeparator);
    return folders;
}

// Steps 1..3 of the resolution: the path to use for a candidate file name.
std::string ResolveFontFile(std::string f) {
    // For "segoeui" this tries segoeui.ttf in the first folder, then in all folders from last to
    // first. When nothing exists it returns the last path tried, which lies in the first folder,
    // so the caller gets a path in any case and the failure shows only when the font is acquired.
    if (f.empty()) f = "arial";
    if (!HasExtension(f)) f += ".ttf";
    const auto& folders = FontFolders();
    if (!HasFolder(f)) f = folders[0] + f;
    if (FileExists(f)) return f;
    const std::string bare = BareName(f);
    std::string tried = f;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        tried = *it + bare;
        if (FileExists(tried)) return tried;
    }
    return tried;
}

int CountBits(int style) {
    // Counts bold (1) and italic (2) and ignores the higher bits: style 3 gives 2, style 4 gives
    // 0.
    return (style & 1) + ((style >> 1) & 1);
}

} // namespace

// [fonts] ------------------------------------------------------------------------------------

TQuickFont::TQuickFont() : name_("arial") {
    request_.Height = 16;
    request_.Aspect = 1;
    request_.Sharpness = 1;
    request_.Filter = QFF_Default;
    request_.Hinting = QFH_Default;
    // Built without checking that the file exists and without searching the other folders, unlike
    // SetName.
    fileName_ = Utf8ToUtf16(FontFolders()[0] + "arial.ttf");
}

TQuickFont::~TQuickFont() {
    // At process exit the font cache library may be detached already: its object is left.
    if (ProcessEnding()) return;
    if (cacheFont_ && cacheFont_->Ops->Release) cacheFont_->Ops->Release(cacheFont_);
}

// `look` is false for changes the cache object does not depend on. The flag is set before OnChange
// runs, so a handler that measures text gets the new look.
void TQuickFont::Changed(bool look) {
    if (look) dirty_ = true;
    if (OnChange) OnChange(*this);
}

// For properties stored as given. Setting the same value again returns early, which spares a new
// cache object and a needless OnChange.
#define TQF_SETTER(Method, field, Type)                                                            \
    void TQuickFont::Method(Type value) {                                                          \
        if (field == value) return;                                                                \
        field = value;                                                                             \
        Changed(true);                                                                             \
    }
TQF_SETTER(SetAspect, request_.Aspect, float)
TQF_SETTER(SetWeight, request_.Weight, float)
TQF_SETTER(SetItalic, request_.Italic, float)
TQF_SETTER(SetSharpness, request_.Sharpness, float)
TQF_SETTER(SetXSpacing, xSpacing_, double)
TQF_SETTER(SetYSpacing, ySpacing_, double)
TQF_SETTER(SetMaxXSpacing, maxXSpacing_, double)
TQF_SETTER(SetYOffset, yOffset_, double)
TQF_SETTER(SetOptions, request_.Options, std::uint32_t)
#undef TQF_SETTER

void TQuickFont::SetHeight(float value) {
    // Clamped before the comparison, so setting -13 on a font of height 13 changes nothing.
    value = ClampHeight(value);
    if (request_.Height == value) return;
    request_.Height = value;
    Changed(true);
}

void TQuickFont::SetSize(float value) {
    // Points to pixels at 96 per inch, 96 / 72 = 4 / 3: 9 points are 12 pixels.
    SetHeight(value * 4.0f / 3.0f);
}

void TQuickFont::SetWeightAspect(float value) {
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(value > 0)) value = 0;
    if (request_.WeightAspect == value) return;
    request_.WeightAspect = value;
    Changed(true);
}

void TQuickFont::SetFilter(TQFFilter value) {
    if (request_.Filter == value) return;
    request_.Filter = value;
    Changed(true);
}

void TQuickFont::SetHinting(TQFHinting value) {
    if (request_.Hinting == value) return;
    request_.Hinting = value;
    Changed(true);
}

void TQuickFont::SetColor(std::int32_t value) {
    if (color_ == value) return;
    color_ = value;
    // The colour is not part of the request to the library, so the cache object stays.
    Changed(false);
}

void TQuickFont::SetFileCandidate(const std::string& candidate) {
    const std::u16string resolved = Utf8ToUtf16(ResolveFontFile(candidate));
    // Resolved paths are compared, so two candidates that lead to the same file do not cost a new
    // cache object.
    if (resolved == fileName_) return;
    fileName_ = resolved;
    Changed(true);
}

void TQuickFont::SetName(const std::string& value) {
    // A registered style wins over a font file of that name and brings its whole look, height and
    // spacing included; only the colour stays. The inner check spares a style that is given its
    // own name.
    if (TQuickFont* style = FindQuickFontStyle(value)) {
        if (style != this) CopyLook(*style);
        return;
    }
    std::string file;
    // Asks for the plain style. A face unknown to the system is taken as a file name, and
    // SetFileCandidate adds folder and extension.
    const std::string candidate = LookUpSystemFont(value, 0, file) ? file : value;
    SetFileCandidate(candidate);
    name_ = value;
}

void TQuickFont::Assign(const TQuickFont& source) {
    // The colour is set directly and first, so the one OnChange that CopyLook raises covers both.
    color_ = source.color_;
    CopyLook(source);
}

// The cache object is deliberately not copied: each font acquires and releases its own, and a
// shared pointer would be released twice.
void TQuickFont::CopyLook(const TQuickFont& source) {
    name_ = source.name_;
    fileName_ = source.fileName_;
    request_ = source.request_;
    xSpacing_ = source.xSpacing_;
    ySpacing_ = source.ySpacing_;
    maxXSpacing_ = source.maxXSpacing_;
    yOffset_ = source.yOffset_;
    Changed(true);
}

void TQuickFont::FromPlatformFont(const TPlatformFontInfo& font) {
    // Step 1: the defaults of a new font, then name and size.
    TQuickFont defaults;
    CopyLook(defaults);
    // -1 means that no colour has been set; SyncFromPlatformFont and StoredProperties test for it.
    color_ = -1;
    SetName(font.Name);
    SetSize(font.PointSize);
    // Comes after SetSize, so the pixel height has the last word.
    SetHeight(std::abs(font.PixelHeight));
    // Bold is expressed as extra weight on the same file, not by looking for a bold one.
    if (font.Bold)
        SetWeight(0.33333334f);
    else
        SetAspect(0.96f);
    if (font.Italic) SetItalic(0.5f);
    // Read once, so the tests below all see the platform font's height even after a style or
    // SetHeight has changed it.
    const float h = Height();
    // The order matters: bold Tahoma at 9 must be tested before the general case up to 10. Tahoma
    // at 11 becomes P_Normal, while at 13 it matches no case and keeps its own file. A style taken
    // here replaces the weight and aspect set above.
    if (SameText(font.Name, "Tahoma") && h == 9 && font.Bold)
        SetName("P_SmallBold");
    else if (SameText(font.Name, "Tahoma") && h <= 10)
        SetName("P_Small");
    else if (SameText(font.Name, "Tahoma") && h <= 12)
        SetName("P_Normal");
    else if (SameText(font.Name, "MS Sans Serif"))
        SetName("P_Normal");
    else if (SameText(font.Name, "Arial") && h <= 12 && font.Bold)
        SetName("P_NormalBold");
    else {
        // Changes only the file; the font keeps the name "Segoe UI".
        if (SameText(font.Name, "Segoe UI")) SetFileCandidate("segoeui");
        if (h == 10) SetHeight(9);
        if (h == 12) SetHeight(13);
    }
    SetColor(font.Color);
}

TPlatformFontInfo PlatformFontInfo(const TFont& font) {
    TPlatformFontInfo info;
    info.Name = Utf16ToUtf8(font.Name());
    info.PointSize = static_cast<float>(font.Size(96));
    info.PixelHeight = static_cast<float>(font.Height());
    info.Bold = (font.Style() & fsBold) != 0;
    info.Italic = (font.Style() & fsItalic) != 0;
    info.Color = font.Color();
    return info;
}

void TQuickFont::SyncFromPlatformFont(const TFont* font) {
    if (!font) return;
    const TPlatformFontInfo info = PlatformFontInfo(*font);
    SyncFromPlatformFont(&info);
}

std::vector<std::string> TQuickFont::StoredProperties() const {
    std::vector<std::string> names{"Name"};
    if (color_ != -1) names.push_back("Color");
    // For a registered style the name is enough, since SetName restores the rest from it.
    if (FindQuickFontStyle(name_)) return names;
    for (const char* n : {"Height", "Aspect", "Weight", "WeightAspect", "Italic", "Sharpness"})
        names.push_back(n);
    if (request_.Filter != 1) names.push_back("Filter");
    if (request_.Hinting != 1) names.push_back("Hinting");
    for (const char* n : {"XSpacing", "YSpacing", "MaxXSpacing", "YOffset"})
        names.push_back(n);
    return names;
}

void TQuickFont::SyncFromPlatformFont(const TPlatformFontInfo* font) {
    if (!font) return;
    // Only a font without a name takes over the whole platform font. A named one keeps its look
    // and takes just the colour, and that only while its own is unset.
    if (name_.empty())
        FromPlatformFont(*font);
    else if (color_ == -1)
        SetColor(font->Color);
}

TFontCacheFont* TQuickFont::CacheFont() {
    // A clean font returns what it has, even null, so a failed acquire is not repeated on each
    // draw but only after the next change of look.
    if (!dirty_) return cacheFont_;
    if (cacheFont_ && cacheFont_->Ops->Release) cacheFont_->Ops->Release(cacheFont_);
    cacheFont_ = nullptr;
    if (const auto acquire = FontCacheApi().AcquireFont) {
        const std::string path = Utf16ToUtf8(fileName_);
        // The library gets the request by address, so the current height, weight, filter and the
        // rest take effect here.
        cacheFont_ = Usable(acquire(path.c_str(), &request_));
    }
    dirty_ = false;
    return cacheFont_;
}

bool TQuickFont::Measure(const std::u16string& text, std::uint32_t flags, TQuickTextJob& job) {
    // Cleared first, so the job is all zeros when this returns false.
    job = {};
    TFontCacheFont* f = CacheFont();
    if (!f || !f->Ops->RunTextJob) return false;
    if (!(flags & kMeasureBits)) flags |= QTJ_Measure;
    // Left and top stay 0 and the other sides are practically unlimited, so the result does not
    // depend on a target rectangle.
    job.Right = job.Bottom = kHuge;
    // Points into the caller's string: once that is gone, only the numbers in the job may be used.
    job.Text = reinterpret_cast<const std::uint16_t*>(text.c_str());
    job.Color = 0xFF000000;
    job.Opacity = 256;
    job.Flags = (flags & ~0x2DFBu) | QTJ_Measuring;
    job.XSpacing = xSpacing_;
    job.YSpacing = ySpacing_;
    job.MaxXSpacing = maxXSpacing_;
    // The library writes the measured box back into the job's four sides, where the callers read
    // it.
    f->Ops->RunTextJob(f, &job);
    return true;
}

void TQuickFont::TextExtent(const std::u16string& text, std::uint32_t flags, std::uint32_t options,
                            double& width, double& height) {
    TQuickTextJob job;
    if (!Measure(text, flags, job)) {
        width = height = 0;
        return;
    }
    // With bit 0 set the width runs from the origin, otherwise from the box's own left side: a box
    // from 2 to 50 gives 50 or 48.
    width = (options & 1) ? job.Right : job.Right - job.Left;
    height = job.Bottom - job.Top;
}

void TQuickFont::TextExtentInt(const std::u16string& text, std::uint32_t flags, int& width,
                               int& height) {
    TQuickTextJob job;
    if (!Measure(text, flags, job)) {
        width = height = 0;
        return;
    }
    // The ceiling: round(right + 0.49999999999999994) meant it in extended precision, but in
    // double an exact 11 becomes 11.5 and rounds to 12.
    width = RoundInt(std::ceil(job.Right));
    // Rounded to the nearest and not up, unlike the width: 10.2 gives a height of 10 but a width
    // of 11.
    height = RoundInt(job.Bottom);
}

float TQuickFont::MetricSize() {
    TFontCacheFont* f = CacheFont();
    if (!f || !f->Ops->GetMetrics) return 0;
    float metrics[7] = {};
    f->Ops->GetMetrics(f, metrics);
    return metrics[3];
}

int TQuickFont::RowHeight(double factor) {
    const double m = MetricSize();
    const std::int32_t a = RoundInt(m);
    const std::int32_t b = RoundInt(m * 2.5 * factor);
    // Makes the difference between row and text height odd. With m = 12 and factor 1, a is 12 and
    // b is 30; 18 | 1 = 19, so the row is 31. With m = 10, b - a is already 15 and the row stays
    // 25. Without a font m is 0 and the result is 1.
    return a + ((b - a) | 1);
}

// [styles] -----------------------------------------------------------------------------------

TQuickFont* FindQuickFontStyle(const std::string& name) {
    for (auto& style : R().styles)
        if (SameText(style->Name(), name)) return style.get();
    return nullptr;
}

TQuickFont* RegisterQuickFontStyle(std::unique_ptr<TQuickFont> font) {
    auto& styles = R().styles;
    for (auto& style : styles) {
        // Names compare without case. A replaced style keeps its place in the list, but the old
        // object is destroyed, so pointers to it must not be kept.
        if (SameText(style->Name(), font->Name())) {
            style = std::move(font);
            return style.get();
        }
    }
    styles.push_back(std::move(font));
    return styles.back().get();
}

std::vector<std::string> QuickFontStyleNames() {
    std::vector<std::string> names;
    for (auto& style : R().styles)
        names.push_back(style->Name());
    return names;
}

void FreeQuickFontStyles() {
    R().styles.clear();
}

void RegisterQuickFontStyles() {
    const std::string& system = FontFolders()[0];
    // Only the first folder is checked, and the result decides the file, weight and spacing of
    // many styles below.
    const bool segoe = FileExists(system + "segoeui.ttf");
    const bool segoe_light = FileExists(system + "segoeuisl.ttf");
    const std::string ui = segoe ? "segoeui" : "OpenSans-Regular";

    struct StyleEntry {
        const char* name;
        const char* base;
        float height;
        std::function<void(TQuickFont&)> setup;
    };
    // A style's file resolves as a font name would; the style's own name is set last.
    auto file = [](TQuickFont& f, const std::string& name) { f.SetName(name); };
    // A row that names a base must stand after the base's own row: the styles are registered one
    // by one, and SetName finds the base only among those already there.
    const StyleEntry styles[] = {
        {"P_SmallBold", nullptr, 9,
         [&](TQuickFont& f) {
             file(f, ui);
             f.SetWeight(0.65f);
             f.SetXSpacing(0.65);
         }},
        {"P_Small", nullptr, 9,
         [&](TQuickFont& f) {
             file(f, ui);
             f.SetWeight(0.1f);
             f.SetXSpacing(segoe ? 0.1 : 0.3);
         }},
        {"P_Tiny", nullptr, 7,
         [&](TQuickFont& f) {
             file(f, segoe ? "segoeui" : "tahoma");
             f.SetSharpness(1.5f);
             f.SetAspect(0.8f);
             f.SetWeight(segoe ? 1.0f : 0.7f);
             f.SetXSpacing(segoe ? 2.0 : 1.7);
         }},
        {"P_Tiny2", "P_Tiny", 7, [](TQuickFont& f) { f.SetAspect(0.9f); }},
        {"P_Normal", nullptr, 11,
         [&](TQuickFont& f) {
             file(f, ui);
             if (!segoe) {
                 f.SetWeight(-0.075f);
                 f.SetAspect(0.92f);
             }
         }},
        {"P_NormalLight", "P_Normal", 11,
         [&](TQuickFont& f) {
             if (segoe && segoe_light) {
                 file(f, "segoeuisl");
             } else if (!segoe_light) {
                 // Without the light file, the look inherited from P_Normal is thinned by a
                 // negative weight and tighter spacing.
                 f.SetWeight(-0.2f);
                 f.SetXSpacing(-0.2);
             }
         }},
        {"P_NormalBold", nullptr, 11,
         [&](TQuickFont& f) {
             file(f, ui);
             f.SetWeight(0.5f);
             f.SetXSpacing(0.5);
             if (!segoe) f.SetAspect(0.96f);
         }},
        {"P_Large", "P_Normal", 13, nullptr},
        {"P_LargeBold", "P_NormalBold", 13, nullptr},
        {"P_TitleBar", nullptr, 11,
         [&](TQuickFont& f) {
             file(f, ui);
             f.SetWeight(0.5f);
             f.SetXSpacing(0.5);
             if (!segoe) f.SetAspect(0.96f);
         }},
        {"P_LargeTitleBar", "P_TitleBar", 13, nullptr},
        {"P_DigitWheel", nullptr, 18,
         [&](TQuickFont& f) {
             file(f, "OpenSans-CondLight");
             f.SetWeight(0.2f);
             f.SetXSpacing(0.2);
         }},
        {"P_Monospaced", nullptr, 11, [&](TQuickFont& f) { file(f, segoe ? "consola" : "lucon"); }},
        {"P_CVGlyphs", nullptr, 16,
         [&](TQuickFont& f) {
             file(f, "CVGlyphsEx.cvfont");
             f.SetOptions(QFR_SymbolFont);
             f.SetFilter(QFF_Sharper);
             f.SetHinting(QFH_Internal);
         }},
        {"P_WebSymbols", nullptr, 16,
         [&](TQuickFont& f) {
             file(f, "WebSymbols-Regular.otf");
             f.SetOptions(QFR_SymbolFont | QFR_NoFallback);
             f.SetFilter(QFF_Sharper);
             f.SetHinting(QFH_Internal);
         }},
    };
    for (const StyleEntry& style : styles) {
        auto font = std::make_unique<TQuickFont>();
        if (style.base) font->SetName(style.base);
        if (style.setup) style.setup(*font);
        // Set after base and setup, because taking over a style also copies its height: P_Large
        // starts from P_Normal at 11 and ends at 13.
        font->SetHeight(style.height);
        // The name comes last, as the SetName calls before it have left the base's or the file's
        // name in place.
        font->SetStyleName(style.name);
        RegisterQuickFontStyle(std::move(font));
    }
}

void StartTextModule() {
    // The result is not needed: without the library the styles are still registered, and their
    // fonts measure as empty.
    LoadFontCacheLibrary();
    // Replaces folders set earlier through SetFontFolders. It has to happen before the styles are
    // registered, as they look for their files there.
    R().folders = DefaultFontFolders();
    R().folders_set = true;
    RegisterQuickFontStyles();
}

void StopTextModule() {
    FreeQuickFontStyles();
    UnloadFontCacheLibrary();
}

// [resolution] -------------------------------------------------------------------------------

const std::vector<std::string>& FontFolders() {
    Registries& r = R();
    if (!r.folders_set) {
        r.folders = DefaultFontFolders();
        r.folders_set = true;
    }
    return r.folders;
}

void SetFontFolders(std::vector<std::string> folders) {
    for (auto& f : folders)
        f = EnsureSeparator(f);
    // The list must not be empty, because the resolution and the font constructor take element 0
    // without checking.
    if (folders.empty()) folders.push_back(std::string(1, kPathSeparator));
    R().folders = std::move(folders);
    R().folders_set = true;
}

std::vector<TSystemFontRecord>
BuildSystemFontTable(const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<TSystemFontRecord> table;
    // Value "Arial Bold Italic (TrueType)" with arialbi.ttf becomes the face "Arial" with style 1
    // | 2 = 3. "Cambria & Cambria Math (TrueType)" with cambria.ttc becomes two records that share
    // the file.
    for (const auto& [value_name, data] : values) {
        std::string name = value_name;
        bool marked = false;
        for (const char* marker : {"(TrueType)", "(OpenType)"}) {
            if (auto at = name.find(marker); at != std::string::npos) {
                name.erase(at, std::string(marker).size());
                marked = true;
            }
        }
        // Values without either marker, such as bitmap fonts, are left out.
        if (!marked) continue;
        const auto dot = data.find_last_of('.');
        if (dot == std::string::npos) continue;
        const std::string ext = Lower(data.substr(dot));
        if (ext != ".ttf" && ext != ".ttc" && ext != ".otf") continue;
        std::size_t start = 0;
        // A trailing '&' leaves start equal to the length; that last round yields an empty face,
        // which is dropped below.
        while (start <= name.size()) {
            const auto amp = name.find('&', start);
            std::string face =
                name.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
            int bits = 0;
            const char* words[] = {"Bold", "Italic", "Underline", "Strikeout"};
            for (int i = 0; i < 4; ++i) {
                if (auto at = face.find(words[i]); at != std::string::npos) {
                    face.erase(at, std::string(words[i]).size());
                    // Bold is 1, Italic 2, Underline 4 and Strikeout 8, by position in the word
                    // list.
                    bits |= 1 << i;
                }
            }
            // Trimming comes after the style words are cut out, as these leave their spaces
            // behind.
            const auto first = face.find_first_not_of(" \t");
            const auto last = face.find_last_not_of(" \t");
            face =
                first == std::string::npos ? std::string() : face.substr(first, last - first + 1);
            if (!face.empty()) table.push_back({face, data, bits});
            if (amp == std::string::npos) break;
            start = amp + 1;
        }
    }
    return table;
}

void LoadSystemFontTable() {
    constexpr const char* kFontsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    std::vector<std::pair<std::string, std::string>> values;
    for (const std::string& name : RegValueNames(RegHive::LocalMachine, kFontsKey))
        if (const auto file = RegReadString(RegHive::LocalMachine, kFontsKey, name))
            values.emplace_back(name, Utf16ToUtf8(*file));
    SetSystemFontTable(BuildSystemFontTable(values));
}

void SetSystemFontTable(std::vector<TSystemFontRecord> table) {
    R().system_fonts = std::move(table);
}

// Returns 1 for the exact style, 2 for a substitute, and 0 for an unknown face, in which case
// `file` is left alone.
int LookUpSystemFont(const std::string& face, int style, std::string& file) {
    const auto& table = R().system_fonts;
    const TSystemFontRecord* best = nullptr;
    const TSystemFontRecord* plain = nullptr;
    int best_diff = 1 << 30;
    const int wanted = CountBits(style);
    for (const auto& record : table) {
        if (!SameText(record.Face, face)) continue;
        if (record.Style == style) {
            file = record.File;
            return 1;
        }
        // Compares how many of bold and italic are set, not which.
        const int diff = std::abs(CountBits(record.Style) - wanted);
        if (diff < best_diff) {
            best_diff = diff;
            best = &record;
        }
        if ((record.Style & 3) == 0 && !plain) plain = &record;
    }
    if (!best) return 0;
    // If the counts differ, the plain face is preferred to the nearest one: with bold italic asked
    // for and plain and bold present, bold is nearest with a difference of 1, yet plain is
    // returned.
    if (best_diff > 0 && plain) best = plain;
    file = best->File;
    return 2;
}

// [drawing] ----------------------------------------------------------------------------------

void DrawText(TTextSurface& surface, TQuickFont& font, const std::u16string& text, int opacity,
              std::uint32_t color, std::uint32_t flags, TTextRect& rect) {
    const std::uint32_t measure = flags & kMeasureBits;
    // Invisible text is skipped, unless the caller wants its box.
    if (opacity < 1 && !measure) return;
    // Everything below in pixel coordinates of the surface.
    const double ox = surface.OriginX, oy = surface.OriginY;
    const int w = std::max(surface.Width, 0), h = std::max(surface.Height, 0);
    const auto px = [](double v, double o) { return RoundInt(v + o); };
    // The upper sides are clamped from the lower ones upwards, so an inverted clip gives an empty
    // window and not a negative one. A clip of 10 to 90 with origin 5 on a surface 80 wide gives
    // 15 to 80.
    int cl = std::clamp(px(surface.ClipLeft, ox), 0, w);
    int ct = std::clamp(px(surface.ClipTop, oy), 0, h);
    int cr = std::clamp(px(surface.ClipRight, ox), cl, w);
    int cb = std::clamp(px(surface.ClipBottom, oy), ct, h);
    // The text's own rectangle narrows the window further; with nothing left, a measuring call
    // gets an empty box.
    if (flags & QTJ_Clip) {
        cl = std::max(cl, px(rect.Left, ox));
        ct = std::max(ct, px(rect.Top, oy));
        cr = std::min(cr, px(rect.Right, ox));
        cb = std::min(cb, px(rect.Bottom, oy));
        if (cl >= cr || ct >= cb) {
            if (measure) rect = {};
            return;
        }
    }
    TFontCacheFont* f = font.CacheFont();
    if (!f || !f->Ops->RunTextJob) {
        // Without a usable font the box has no size but keeps its position, so layouts built on it
        // still work.
        if (measure) rect = {rect.Left, rect.Top, rect.Left, rect.Top};
        return;
    }
    TQuickTextJob job{};
    // The job runs even without a window, with null pixels and zero size, so that measuring works
    // on a surface that has no bits.
    const bool window = surface.Bits && cr > cl && cb > ct;
    // Moves the pointer to the window's corner, 4 bytes per pixel. The cast makes the row product
    // pointer-sized, so a large surface does not overflow an int.
    job.Pixels =
        window ? surface.Bits + static_cast<std::ptrdiff_t>(ct) * surface.Stride + cl * 4 : nullptr;
    job.Stride = surface.Stride;
    job.Width = window ? cr - cl : 0;
    job.Height = window ? cb - ct : 0;
    // Window-relative: from drawing coordinates to the clip's corner, less the offset.
    const double x0 = cl - ox, y0 = ct - oy;
    const double y_offset = font.YOffset();
    // With origin 5 and the window starting at pixel 15, x0 is 10: a left side of 20 is pixel 25
    // and becomes 10 in the window.
    job.Left = rect.Left - x0;
    job.Top = rect.Top - y0 - y_offset;
    job.Right = rect.Right - x0;
    job.Bottom = rect.Bottom - y0 - y_offset;
    job.Text = reinterpret_cast<const std::uint16_t*>(text.c_str());
    job.Color = color;
    job.Opacity = std::clamp(opacity, 0, 256);
    job.Flags = flags;
    job.XSpacing = font.XSpacing();
    job.YSpacing = font.YSpacing();
    job.MaxXSpacing = font.MaxXSpacing();
    f->Ops->RunTextJob(f, &job);
    if (measure) {
        // Undoes the shift to the window. For QTJ_MeasureDraw the font's offset stays in the box,
        // which then shows where the text was drawn; otherwise it is added back and cancels out.
        const double top_ref = measure == QTJ_MeasureDraw ? y0 : y0 + y_offset;
        rect = {job.Left + x0, job.Top + top_ref, job.Right + x0, job.Bottom + top_ref};
    }
}

void DrawTextInRect(TTextSurface& surface, TQuickFont& font, const std::u16string& text,
                    int opacity, std::uint32_t color, std::uint32_t flags, TTextRectInt& rect) {
    TTextRect r{double(rect.Left), double(rect.Top), double(rect.Right), double(rect.Bottom)};
    DrawText(surface, font, text, opacity, color, flags, r);
    // Without a measuring flag the caller's rectangle is left untouched.
    if (flags & kMeasureBits)
        rect = {RoundInt(r.Left), RoundInt(r.Top), RoundInt(r.Right), RoundInt(r.Bottom)};
}

void DrawTextAt(TTextSurface& surface, TQuickFont& font, const std::u16string& text, int opacity,
                std::uint32_t color, std::uint32_t flags, double x, double y) {
    // Turns the point into a huge box with the point on the side the alignment refers to.
    // Right-aligned at x = 100, the box ends at 100; centred, it reaches equally far both ways, so
    // its middle is x. The vertical flags work the same way.
    TTextRect r{x, y, x + kHuge, y + kHuge};
    switch (flags & QTJ_AlignMask) {
    case QTJ_AlignRight:
        r.Left = x - kHuge, r.Right = x;
        break;
    case QTJ_AlignCenter:
        r.Left = x - kHuge, r.Right = x + kHuge;
        break;
    default:
        break;
    }
    switch (flags & QTJ_VAlignMask) {
    case QTJ_VAlignBottom:
        r.Top = y - kHuge, r.Bottom = y;
        break;
    case QTJ_VAlignCenter:
        r.Top = y - kHuge, r.Bottom = y + kHuge;
        break;
    default:
        break;
    }
    // The box is local, so what a measuring flag writes into it is dropped.
    DrawText(surface, font, text, opacity, color, flags, r);
}

} // namespace tandem

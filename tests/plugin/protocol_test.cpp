// The plug-in as a foreign host sees it: the real shared library, loaded by path by a host
// written in C, reached only through its entry and operation tables.
#include "tests/plugin/c_host.h"
#include "tests/support/temp_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test has its own host record and registry, while the shared library and whatever it keeps
// in static storage carry over from test to test. An instance holds a pointer to host_.host, so
// the tests destroy their instances before the fixture goes.
class Protocol : public ::testing::Test {
protected:
    void SetUp() override {
        // Zeroed, so that the assertion below prints a valid string even if the loader writes no
        // message.
        char error[512] = {};
        module_ = c_host_load(TANDEM_PLUGIN_PATH, &entry_, error, sizeof error);
        ASSERT_NE(module_, nullptr) << error;
        c_host_init(&host_, TANDEM_CATALOGUE_DIR);
    }
    void TearDown() override {
        // The library stays loaded: unloading and reloading it is not what a host does
        // between instances, and the next test reuses it.
    }

    TandemPlug* Create(int32_t tag) { return entry_(&host_.host, tag); }
    std::vector<int32_t> Ids(int32_t tag) const {
        int32_t ids[C_HOST_MAX_CALLS];
        const int n = c_host_message_ids(&host_, tag, ids, C_HOST_MAX_CALLS);
        return std::vector<int32_t>(ids, ids + n);
    }
    void SetLanguage(const std::string& language) {
        // The stream is a temporary. It truncates the file, so each call replaces the language set
        // before, and it closes at the end of the statement, so the text is written out before the
        // next instance is created.
        std::ofstream(registry_.Dir() / "HKCU.reg")
            << "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_CURRENT_USER\\Software\\Corvane\\Shared\\Language]\n"
               "\"Program Language\"=\""
            << language << "\"\n";
    }
    // Asks for the text in a buffer filled with 'x' and ended by a zero in its last byte. If the
    // plug-in writes nothing, the result is 299 'x' characters, which tells an ignored request
    // from one answered with an empty text.
    std::string ItemText(TandemPlug* plug, int32_t section, int32_t index) {
        char buffer[300];
        std::memset(buffer, 'x', sizeof buffer);
        buffer[sizeof buffer - 1] = 0;
        plug->Ops->GetItemText(plug, section, index, 0, buffer);
        return buffer;
    }

    void* module_ = nullptr;
    TandemCreatePlugInstanceFn entry_ = nullptr;
    CHost host_;
    tandem::test::TempRegistry registry_{"tandem-protocol"};
};

// Ids expected from one instance while it is created, in order. 71 comes twice, so the tests
// compare whole sequences, and a missing, extra or swapped message fails.
const std::vector<int32_t> kConstruction = {71, 86, 13, 46, 71, 29, 33};

TEST_F(Protocol, InfoRecordIsTheSameBeforeAndAfterInstancesExist) {
    TandemPlug* plug = Create(1);
    ASSERT_NE(plug, nullptr);
    const TandemPlugInfo* info = plug->Info;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Version, 1);
    EXPECT_STREQ(info->FullName, "Tandem Plain Filter");
    EXPECT_STREQ(info->BriefName, "Plain Filter");
    EXPECT_EQ(info->Flags, 0x00400000u);
    EXPECT_EQ(info->ParamCount, 4);
    for (int32_t field : info->Reserved)
        EXPECT_EQ(field, 0);
    plug->Ops->DestroyInstance(plug);
    TandemPlug* again = Create(2);
    EXPECT_EQ(again->Info, info) << "one static record for every instance";
    again->Ops->DestroyInstance(again);
}

TEST_F(Protocol, TwoInstancesAnnounceThemselvesWithTheirOwnTags) {
    TandemPlug* a = Create(7);
    TandemPlug* b = Create(8);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Tag, 7);
    EXPECT_EQ(b->Tag, 8);
    EXPECT_EQ(a->Host, &host_.host);
    EXPECT_EQ(a->EditorHandle, 0);
    EXPECT_EQ(a->Ops, b->Ops);
    EXPECT_EQ(Ids(7), kConstruction);
    EXPECT_EQ(Ids(8), kConstruction);
    for (int i = 0; i < host_.count; ++i)
        EXPECT_TRUE(host_.calls[i].tag == 7 || host_.calls[i].tag == 8);

    // Emptying the record leaves the construction messages out, so the checks below see just what
    // destruction and the later Dispatch send.
    host_.count = 0;
    a->Ops->DestroyInstance(a);
    EXPECT_EQ(host_.count, 0) << "destruction sends nothing";
    EXPECT_EQ(b->Ops->Dispatch(b, 50, 0, 0), 1) << "the survivor works on";
    EXPECT_EQ(Ids(8), std::vector<int32_t>{});
    b->Ops->DestroyInstance(b);
}

TEST_F(Protocol, DispatcherAnswers) {
    TandemPlug* plug = Create(3);
    // -7 marks a slot as unwritten. The checks after the loop expect it still there, since a
    // request answered with 0 must leave the caller's records alone.
    int32_t client[4] = {-7, -7, -7, -7};
    int32_t scale[2] = {-7, -7};
    TandemPreview preview{};
    preview.RequestedWidth = -20; // a negative request paints nothing either
    preview.RequestedHeight = 50;
    struct {
        const char* name;
        int32_t id;
        intptr_t index, value, expect;
    } cases[] = {
        {"capability", 50, 0, 0, 1},
        {"unknown id", 9999, 0, 0, 0},
        {"negative id", -5, 0, 0, 0},
        {"editor size without editor", 5, reinterpret_cast<intptr_t>(client),
         reinterpret_cast<intptr_t>(scale), 0},
        {"editor size, null records", 5, 0, 0, 0},
        {"preview without editor", 35, 0, reinterpret_cast<intptr_t>(&preview), 0},
        {"preview, null record", 35, 0, 0, 0},
        {"side IO refresh, nothing registered", 25, 0, 2, 0},
        {"menu request, no menu open", 23, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.count = 0;
        EXPECT_EQ(plug->Ops->Dispatch(plug, c.id, c.index, c.value), c.expect);
        EXPECT_EQ(host_.count, 0);
    }
    EXPECT_EQ(client[0], -7);
    EXPECT_EQ(client[3], -7);
    EXPECT_EQ(scale[1], -7);
    EXPECT_EQ(preview.Width, 0);
    EXPECT_EQ(plug->Ops->HostEvent(plug, 1, 42, 0), 0);
    EXPECT_EQ(plug->Ops->HostEvent(plug, 3, 1, 1), 0);
    plug->Ops->DestroyInstance(plug);
}

TEST_F(Protocol, ItemTextsAreTheControlsLongHints) {
    TandemPlug* plug = Create(4);
    EXPECT_EQ(ItemText(plug, 0, 0), "^b^aType");
    EXPECT_EQ(ItemText(plug, 0, 1), "^b^aFrequency");
    EXPECT_EQ(ItemText(plug, 0, 2), "^b^aQ");
    EXPECT_EQ(ItemText(plug, 0, 3), "^b^aGain");
    // 300 buffer bytes less the terminator. The valid indices are 0 to 3, so 4 and -1 probe just
    // past both ends, and section 1 probes a section without texts.
    const std::string untouched(299, 'x');
    EXPECT_EQ(ItemText(plug, 0, 4), untouched);
    EXPECT_EQ(ItemText(plug, 0, -1), untouched);
    EXPECT_EQ(ItemText(plug, 1, 0), untouched);
    plug->Ops->GetItemText(plug, 0, 0, 0, nullptr); // a null buffer gets nothing
    plug->Ops->DestroyInstance(plug);
}

TEST_F(Protocol, LanguageComesFromTheRegistryAndCataloguesFromThePathManager) {
    struct {
        const char* language;
        const char* frequency;
    } cases[] = {
        {"de", "^b^aFrequenz"},
        {"de_AT", "^b^aFrequenz"},     // falls back to the language without region
        {"fr", "^b^aFrequency"},       // no catalogue: the English text
        {"../../de", "^b^aFrequency"}, // not a language code: "en"
        {"d", "^b^aFrequency"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Written before Create, with a new instance for each case. German comes first, so a
        // language or catalogue kept from an earlier instance would make the later English cases
        // fail.
        SetLanguage(c.language);
        TandemPlug* plug = Create(5);
        EXPECT_EQ(ItemText(plug, 0, 1), c.frequency);
        plug->Ops->DestroyInstance(plug);
    }
}

TEST_F(Protocol, NullHostAnswersMeanNoPathManagerAndAnEmptyText) {
    // Set before Create, because the construction messages already get the null answers. The
    // sequence sent must stay the same.
    host_.answer_nulls = 1;
    // With a path manager "de" yields "Frequenz", so the English text below comes from the missing
    // catalogue folder and not from the language.
    SetLanguage("de");
    TandemPlug* plug = Create(6);
    ASSERT_NE(plug, nullptr);
    EXPECT_EQ(Ids(6), kConstruction);
    EXPECT_EQ(ItemText(plug, 0, 1), "^b^aFrequency") << "no catalogue folder without a manager";
    plug->Ops->DestroyInstance(plug);
}

} // namespace

// The reference host's part of a parameter's menu: the entries it answers message 18 with,
// and what it does and prints for message 0, a click on one of them.
#include "host/host_object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tandem::host {
namespace {

class HostMenu : public ::testing::Test {
protected:
    void SetUp() override {
        out_ = open_memstream(&buffer_, &size_);
        host_ = std::make_unique<ReferenceHost>(Quiet());
    }
    void TearDown() override {
        host_.reset();
        std::fclose(out_);
        std::free(buffer_);
    }
    ReferenceHost::Options Quiet() {
        ReferenceHost::Options o;
        o.quiet = true;
        o.out = out_;
        return o;
    }
    std::intptr_t Send(std::int32_t id, std::intptr_t index, std::intptr_t value) {
        TandemHost* h = host_->Object();
        return h->Ops->HostDispatch(h, 1, id, index, value);
    }
    // The entries as the plug-in reads them, until the first null answer.
    std::vector<std::pair<std::string, std::uint32_t>> Entries(std::intptr_t parameter) {
        std::vector<std::pair<std::string, std::uint32_t>> out;
        for (std::intptr_t id = 0; id < 300; ++id) {
            const auto* e = reinterpret_cast<const TandemMenuEntry*>(
                Send(TANDEM_HOST_MENU_ENTRY, parameter, id));
            if (!e) break;
            out.push_back({e->Text ? e->Text : "(null)", e->Flags});
        }
        return out;
    }
    std::string Printed() {
        std::fflush(out_);
        return std::string(buffer_, size_);
    }

    std::FILE* out_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<ReferenceHost> host_;
};

TEST_F(HostMenu, EveryParameterHasAFewEntriesWhoseClicksChangeThem) {
    using Entries_ = std::vector<std::pair<std::string, std::uint32_t>>;
    const Entries_ fresh = {{"Edit events", 0},
                            {"Link to controller\u2026", 0},
                            {"-", 0},
                            {"Record automation", 0},
                            {"Clear automation", 1}};
    for (std::intptr_t p : {3, 0, -3, -1})
        EXPECT_EQ(Entries(p), fresh) << p;
    EXPECT_EQ(Send(TANDEM_HOST_MENU_ENTRY, 3, -1), 0) << "no entry before the first";

    // Recording on parameter 3 checks its entry and allows clearing; linking renames it.
    Send(TANDEM_HOST_MENU_CLICK, 3, 3);
    Send(TANDEM_HOST_MENU_CLICK, 3, 1);
    const Entries_ changed = {{"Edit events", 0},
                              {"Unlink controller", 0},
                              {"-", 0},
                              {"Record automation", 2},
                              {"Clear automation", 0}};
    EXPECT_EQ(Entries(3), changed);
    EXPECT_EQ(Entries(0), fresh) << "each parameter has its own";
    Send(TANDEM_HOST_MENU_CLICK, 3, 4);
    EXPECT_EQ(Entries(3)[3].second, 0u) << "cleared";
    Send(TANDEM_HOST_MENU_CLICK, -3, 99);

    EXPECT_EQ(Printed(), "menu command: parameter 3, entry 3 \"Record automation\"\n"
                         "menu command: parameter 3, entry 1 \"Link to controller\u2026\"\n"
                         "menu command: parameter 3, entry 4 \"Clear automation\"\n"
                         "menu command: parameter -3, entry 99 no such entry\n");
}

// The plug-in's GUI idle message reaches the host's handler (its moment inside the plug-in's
// own loops).
TEST_F(HostMenu, IdleReachesTheHostsHandler) {
    int idles = 0;
    ReferenceHost::Options o = Quiet();
    o.onIdle = [&] { ++idles; };
    host_ = std::make_unique<ReferenceHost>(o);
    Send(TANDEM_HOST_IDLE, 0, 0);
    Send(TANDEM_HOST_IDLE, 0, 0);
    EXPECT_EQ(idles, 2);
}

} // namespace
} // namespace tandem::host

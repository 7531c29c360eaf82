/*
 * Checks that SanitizeLanguage turns a code it rejects into "en", and that MessageCatalogue
 * translates from the bound folder or else hands the asked text back.
 */
#include "platform/catalogue.h"

#include <gtest/gtest.h>

namespace tandem {
namespace {

TEST(Catalogue, LanguageCodesAreLettersOnly) {
    struct {
        const char16_t* in;
        const char* expect;
    } cases[] = {
        {u"de", "de"},          {u"pt_BR", "pt_BR"}, {u"zh-Hant", "zh-Hant"},
        {u"sr_RS_latin", "en"}, // 11 characters
        {u"d", "en"},           {u"", "en"},         {u"../../etc", "en"},
        {u"de/x", "en"},        {u"d\u00e9", "en"},  {u"de ", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        // A rejected code is replaced as a whole: "de/x" gives "en", not its valid start "de".
        EXPECT_EQ(SanitizeLanguage(c.in), c.expect);
    }
}

TEST(Catalogue, TranslatesFromTheBoundFolderAndFallsBackToTheText) {
    MessageCatalogue catalogue;
    catalogue.Bind(TANDEM_CATALOGUE_DIR, "de");
    catalogue.Domain("Default");
    EXPECT_EQ(catalogue.Translate("Default", u"Low pass"), u"Tiefpass");
    EXPECT_EQ(catalogue.Translate("Default", u"not in the catalogue"), u"not in the catalogue");
    // Binding again replaces the German binding, so "Tiefpass" must not survive from the lookups
    // before it.
    catalogue.Bind(TANDEM_CATALOGUE_DIR, "xx");
    catalogue.Domain("Default");
    EXPECT_EQ(catalogue.Translate("Default", u"Low pass"), u"Low pass");
    catalogue.Bind("/nonexistent", "de");
    EXPECT_EQ(catalogue.Domain("Default").folder, "/nonexistent");
    EXPECT_EQ(catalogue.Translate("Default", u"Low pass"), u"Low pass");
}

} // namespace
} // namespace tandem

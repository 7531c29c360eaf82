// Forms and data modules: creation and destruction order, translation of their texts.
#include "tests/framework/fixture.h"

#include "framework/menus.h"
#include "platform/catalogue.h"

namespace tandem {
namespace {

using namespace test;

// The OnCreate handler of a base form asks a virtual of the derived form, and its OnDestroy
// handler reads the derived form's member: both must find the whole object.
class BaseForm : public TForm {
public:
    // The handlers are stored while only the base part exists, but they look up Kind() when they
    // run. Called from this constructor they would log "create base"; CreateComponent has to wait
    // until the derived constructor is done. The log is borrowed and must outlive the form, since
    // destructors write to it too.
    BaseForm(TComponent* owner, std::vector<std::string>* log) : TForm(owner), log_(log) {
        OnCreate = [this](TObject*) { log_->push_back("create " + Kind()); };
        OnDestroy = [this](TObject*) { log_->push_back("destroy " + Kind()); };
    }
    // This answer in a log would mean that a handler ran while the derived part was not yet there
    // or already gone.
    virtual std::string Kind() { return "base"; }

protected:
    std::vector<std::string>* log_;
};

class EditorForm : public BaseForm {
public:
    using BaseForm::BaseForm;
    // Runs while layout_ still exists, but after it no handler may call Kind(). OnDestroy must
    // therefore fire before destruction starts, which the order of the log entries shows.
    ~EditorForm() override { log_->push_back("derived part gone"); }
    std::string Kind() override { return "editor " + layout_; }

private:
    // Initialized only after the BaseForm constructor has returned, so finding this text in the
    // log proves that construction was complete.
    std::string layout_ = "laid out";
};

class Module : public TDataModule {
public:
    // The same check for a data module, without a virtual: the handlers read name_, which is
    // initialized before this constructor's body and destroyed after the destructor's body.
    Module(TComponent* owner, std::vector<std::string>* log) : TDataModule(owner), log_(log) {
        OnCreate = [this](TObject*) { log_->push_back("create " + name_); };
        OnDestroy = [this](TObject*) { log_->push_back("destroy " + name_); };
    }
    ~Module() override { log_->push_back("module gone"); }

private:
    std::vector<std::string>* log_;
    std::string name_ = "module";
};

TEST(FormLife, CreateRunsOnTheWholeObjectAndDestroyBeforeAnyPartGoes) {
    std::vector<std::string> log;
    // CreateComponent hands the arguments on to the constructor and then has OnCreate run. With a
    // null owner the test itself has to free the form.
    auto* form = CreateComponent<EditorForm>(nullptr, &log);
    EXPECT_EQ(log, (std::vector<std::string>{"create editor laid out"}));
    form->Free();
    EXPECT_EQ(log, (std::vector<std::string>{"create editor laid out", "destroy editor laid out",
                                             "derived part gone"}));

    // Owned ones, freed with their owner, the same way.
    log.clear();
    auto* owner = new TComponent(nullptr);
    CreateComponent<EditorForm>(owner, &log);
    CreateComponent<Module>(owner, &log);
    // The owner frees its components in reverse order of creation, the module before the form.
    // Each one finishes its OnDestroy and its destructor before the next begins.
    delete owner;
    EXPECT_EQ(log, (std::vector<std::string>{"create editor laid out", "create module",
                                             "destroy module", "module gone",
                                             "destroy editor laid out", "derived part gone"}));
}

TEST(FormLife, AFailingCreateHandlerIsReportedAndTheFormLives) {
    std::vector<std::u16string> reported;
    // The handler captures a local of this test, so it is taken off again right after the
    // creation, ahead of the ASSERT that could leave the test early.
    Application().OnException = [&](const std::u16string& message, const std::u16string&) {
        reported.push_back(message);
    };
    class Failing : public TForm {
    public:
        explicit Failing(TComponent* owner) : TForm(owner) {
            OnCreate = [](TObject*) { throw std::runtime_error("no layout"); };
        }
    };
    auto* form = CreateComponent<Failing>(nullptr);
    Application().OnException = nullptr;
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], u"no layout");
    // The exception ended only the handler: CreateComponent still returned the form, and its
    // window can be had.
    EXPECT_NE(form->Handle(), 0);
    form->Free();
}

// The catalogue is shared by the whole process. The folder and language found at the start are
// kept and bound again afterwards, so that other tests do not see German texts.
class Translation : public Framework {
protected:
    void SetUp() override {
        Framework::SetUp();
        folder_ = Catalogue().Folder();
        language_ = Catalogue().Language();
        Catalogue().Bind(TANDEM_CATALOGUE_DIR, "de");
    }
    // The catalogue is put back first, then the base class deletes the form.
    void TearDown() override {
        Catalogue().Bind(folder_, language_);
        Catalogue().Domain("Default");
        Framework::TearDown();
    }
    std::string folder_, language_;
};

TEST_F(Translation, TextsOfTheFormItsControlsAndItsMenusAreTranslated) {
    // A control with texts of its own beyond caption and hint.
    class Switch : public TGraphicControl {
    public:
        using TGraphicControl::TGraphicControl;
        std::vector<std::u16string> items{u"Low pass", u"Band pass"};
        // The base call covers the texts every control has; leaving it out would keep the caption
        // and hint of a Switch untranslated.
        void TranslateTexts(const TTextTranslator& translate) override {
            TGraphicControl::TranslateTexts(translate);
            for (auto& item : items)
                item = translate(item);
        }
    };
    form->SetCaption(u"Q");
    spot->SetCaption(u"Type");
    // Only "Type" is a text of the catalogue. The codes before it must be set aside for the lookup
    // and put back unchanged.
    spot->Hint = u"|^b^aType";
    auto* panel = new TCustomControl(form);
    panel->SetCaption(u"Gain");
    panel->SetParent(form);
    auto* untranslated = new TGraphicControl(form);
    untranslated->SetCaption(u"No such text");
    auto* sw = new Switch(form);
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(form);
    item->Caption = u"Freq";
    item->Hint = u"Low pass";
    menu->Items()->Add(item);
    auto* line = new TMenuItem(form);
    line->Caption = u"-";
    menu->Items()->Add(line);
    // The form does not own this item, so a walk over the form's components alone would miss it;
    // the translation has to descend through the menu items.
    auto* sub = new TMenuItem(nullptr); // owned by its parent item
    sub->Caption = u"Gain";
    item->Add(sub);
    auto* empty = new TGraphicControl(form);

    TranslateComponent(form);
    EXPECT_EQ(form->Caption(), u"G\u00fcte");
    // The window holds its title as UTF-8, so the one character U+00FC reads back as the two bytes
    // C3 BC.
    EXPECT_EQ(GetWindowText(form->Handle()), "G\xc3\xbc"
                                             "te");
    EXPECT_EQ(spot->Caption(), u"Typ");
    EXPECT_EQ(spot->Hint, u"|^b^aTyp");
    EXPECT_EQ(panel->Caption(), u"Verst\u00e4rkung");
    // A text without an entry comes back as it was, not empty.
    EXPECT_EQ(untranslated->Caption(), u"No such text");
    EXPECT_EQ(sw->items, (std::vector<std::u16string>{u"Tiefpass", u"Bandpass"}));
    EXPECT_EQ(item->Caption, u"Frequenz");
    EXPECT_EQ(item->Hint, u"Tiefpass");
    EXPECT_EQ(line->Caption, u"-");
    EXPECT_EQ(sub->Caption, u"Verst\u00e4rkung");
    EXPECT_EQ(empty->Caption(), u"") << "an empty text is not the catalogue's header";
}

} // namespace
} // namespace tandem

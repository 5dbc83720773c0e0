// The About window, the intro's fade on a manual clock and the tutorial's
// tips: each shown once until reset, one at a time, none while turned off.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GuiTest.h"
#include "platform/UserDefaults.h"
#include "seams/ManualScheduler.h"
#include "seams/Strings.h"
#include "services/AppVersion.h"
#include "services/ui/NAbout.h"
#include "services/ui/NDemo.h"
#include "services/ui/NIntro.h"
#include "services/ui/NMenu.h"
#include "services/ui/NTranspWnd.h"
#include "services/ui/NURLTextField.h"

namespace {

using guitest::App;
using guitest::Settle;

TEST(AboutWindow, ShowsTheBuildsVersionAndTheMakersLinks) {
    App();
    // The test never deletes this object: closing its window ends its life, so it has to live on
    // the heap.
    auto* about = new NAbout(seams::DefaultStrings());
    QSignalSpy closed(about, &NAbout::AboutHasClosed);
    // A QPointer turns null when its object is destroyed, which lets the last check ask about the
    // object without touching freed memory. The spy keeps its recorded signals after the sender
    // has gone.
    QPointer<NAbout> alive(about);
    about->Show();
    ASSERT_NE(about->iWindow(), nullptr);
    EXPECT_TRUE(about->iWindow()->isVisible());
    EXPECT_EQ(about->iVersion()->text(), seams::DefaultStrings().Localized("AboutVer") + QStringLiteral(": ") +
                                             QLatin1String(AppVersion()));
    EXPECT_EQ(about->iBLevel()->text(), QStringLiteral("(%1)").arg(QLatin1String(AppBuildLevel())));
    EXPECT_EQ(about->iSupport()->Target(), QUrl(QStringLiteral("http://ostrel.org/ostrel/support.php")));
    EXPECT_EQ(about->iOnline()->Target(), QUrl(QStringLiteral("http://ostrel.org/ostrel/index.html")));
    guitest::Screenshot(about->iWindow(), QStringLiteral("about-window"));
    // Closing it tells the delegate and the About object goes with its window.
    about->iWindow()->close();
    Settle();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(alive.isNull());
}

TEST(AboutWindow, CompositeBitmapDrawsTheBadgeOverTheLogInPicture) {
    App();
    QPixmap login(120, 60);
    login.fill(Qt::blue);
    QPixmap badge(10, 10);
    badge.fill(Qt::red);
    const QImage image = NAbout::CompositeBitmap(login, badge).toImage();
    EXPECT_EQ(image.size(), login.size());
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue));
    // The two red samples are opposite corners of the badge. Its top left lands at (68, 11), and
    // with 10 by 10 pixels it ends at 68 + 9 = 77 and 11 + 9 = 20. The blue sample at (78, 21) is
    // the first pixel diagonally past it.
    EXPECT_EQ(image.pixelColor(68, 11), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(77, 20), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(78, 21), QColor(Qt::blue));
}

TEST(IntroWindow, TheCloseBoxFadesItOutOnceAndItClosesOnTheThirtyFirstStep) {
    App();
    seams::ManualScheduler clock;
    auto* intro = new NIntro(clock, seams::DefaultStrings());
    QPointer<NIntro> alive(intro);
    // The window gets its own QPointer because intro->iWindow() can't be called once the intro has
    // been destroyed.
    QPointer<QWidget> window(intro->iWindow());
    QSignalSpy finished(intro, &NIntro::finished);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FLOAT_EQ(intro->iAlpha(), 0.9f);
    EXPECT_NEAR(window->windowOpacity(), 0.9, 0.01);
    guitest::Screenshot(window, QStringLiteral("intro-window"));

    // The close box never closes at once; a second use starts no second fade.
    // (The window manager's close reaches windowShouldClose; the offscreen platform has none.)
    EXPECT_FALSE(intro->windowShouldClose());
    EXPECT_FALSE(intro->windowShouldClose());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(intro->Fading());
    // Two close requests leave one scheduled task, so the steps can't run at double speed.
    EXPECT_EQ(clock.pendingCount(), 1u);

    clock.advance(NIntro::kFadeInterval * 10);
    // Ten steps take the opacity from 0.9 to 0.6, which is 0.03 a step. At that rate 30 steps come
    // to about zero, yet the window must still be there and only the next step may end it.
    EXPECT_NEAR(window->windowOpacity(), 0.6, 0.01);
    clock.advance(NIntro::kFadeInterval * 20);
    EXPECT_TRUE(window && window->isVisible()) << "30 steps leave a trace of the window";
    EXPECT_EQ(finished.count(), 0);
    clock.advance(NIntro::kFadeInterval);
    EXPECT_EQ(finished.count(), 1);
    // Nothing may stay scheduled after the end, as a later step would run on an intro that is
    // about to be destroyed.
    EXPECT_EQ(clock.pendingCount(), 0u);
    Settle();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(alive.isNull());
}

TEST(IntroWindow, TheProgramsOwnCloseClosesItAtOnceSoAQuitIsNotStopped) {
    App();
    seams::ManualScheduler clock;
    // This intro is on the stack and is still read after the close, so closing its window directly
    // must not delete it on the spot.
    NIntro intro(clock, seams::DefaultStrings());
    ASSERT_NE(intro.iWindow(), nullptr);
    // QWidget::close() returns false when the close event is ignored. True here shows that the
    // refusal in windowShouldClose doesn't apply to a close made by the program.
    EXPECT_TRUE(intro.iWindow()->close());
    EXPECT_FALSE(intro.iWindow()->isVisible());
    EXPECT_FALSE(intro.Fading());
}

// A key window that counts what its menus ask of it.
class UpdatingWindow final : public QWidget, public NTraceStateUpdater, public NTransferTypeUpdater {
public:
    void UpdateTraceState(QMenu& menu) override { traced.push_back(&menu); }
    void UpdateTT(QMenu& menu) override { typed.push_back(&menu); }
    // The menus are locals of the test and die before this window, so these pointers are only good
    // for counting and must not be followed later.
    std::vector<QMenu*> traced, typed;
};

TEST(MenuHelper, AMenuAsksTheKeyWindowByItsTagAsItOpens) {
    App();
    UpdatingWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(QApplication::activeWindow(), &window);
    const struct {
        int tag;
        std::size_t traced, typed;
    } cases[] = {{NMenu::kTraceStateTag, 1, 0}, {NMenu::kTransferTypeTag, 0, 1}, {0, 0, 0}, {4, 0, 0}};
    for (const auto& each : cases) {
        window.traced.clear();
        window.typed.clear();
        NMenu menu(QStringLiteral("Menu"));
        menu.SetTag(each.tag);
        EXPECT_EQ(menu.Tag(), each.tag);
        // Emitting the signal by hand runs the menu's update without opening a popup.
        emit menu.aboutToShow();
        EXPECT_EQ(window.traced.size(), each.traced) << each.tag;
        EXPECT_EQ(window.typed.size(), each.typed) << each.tag;
    }
    // A key window that is no updater is asked nothing.
    QWidget plain;
    plain.show();
    // The first window is still open and would answer this tag. Only the active window has
    // changed, so an empty list shows that the menu doesn't look any further.
    QApplication::setActiveWindow(&plain);
    window.typed.clear();
    NMenu menu(QStringLiteral("Menu"));
    menu.SetTag(NMenu::kTransferTypeTag);
    emit menu.aboutToShow();
    EXPECT_TRUE(window.typed.empty());
}

class Tutorial : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // mkdtemp writes the final name into this array, so it must be writable and is copied to
        // folder_ only afterwards.
        char templ[] = "/tmp/ostrel-demo-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        folder_ = templ;
        // A store in a fresh folder keeps the list of shown tips from carrying over from one test
        // to the next.
        store_ = std::make_unique<plat::UserDefaults>(folder_ + "/Defaults.plist");
        anchor_ = std::make_unique<QWidget>();
        // Starting at y = 300 leaves room for a tip above the anchor.
        anchor_->setGeometry(400, 300, 200, 40);
        anchor_->show();
        demo_ = std::make_unique<NDemo>(*store_, clock_, seams::DefaultStrings());
    }
    void TearDown() override {
        // The tutorial goes first, while the anchor, store and clock it was given still exist.
        // TearDown also runs when SetUp stopped early, and resetting an empty pointer does
        // nothing.
        demo_.reset();
        anchor_.reset();
        Settle();
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
    seams::ManualScheduler clock_;
    std::unique_ptr<plat::UserDefaults> store_;
    std::unique_ptr<QWidget> anchor_;
    std::unique_ptr<NDemo> demo_;
};

TEST_F(Tutorial, EachTipShowsOnceUntilTheTutorialIsReset) {
    demo_->ShowPopoverWith(1, anchor_.get());
    QWidget* tip = demo_->iPopover();
    ASSERT_EQ(tip, demo_->GetViewNumber(1));
    EXPECT_TRUE(tip->isVisible());
    // It stands over the part it tells of.
    EXPECT_EQ(tip->geometry().bottom() + 1, anchor_->geometry().top());
    EXPECT_LE(tip->geometry().left(), anchor_->geometry().center().x());
    EXPECT_GE(tip->geometry().right(), anchor_->geometry().center().x());
    guitest::Screenshot(tip, QStringLiteral("tutorial-tip"));
    // The tip counts as done as soon as it shows, not when it is closed.
    EXPECT_EQ(NDemo::DoneViews(*store_), std::vector<int>{1});

    demo_->ClosePopover();
    EXPECT_EQ(demo_->iPopover(), nullptr);
    EXPECT_FALSE(tip->isVisible());
    demo_->ShowPopoverWith(1, anchor_.get());
    EXPECT_EQ(demo_->iPopover(), nullptr) << "a tip already shown stays away";

    NDemo::ResetTutorial(*store_);
    EXPECT_TRUE(NDemo::DoneViews(*store_).empty());
    demo_->ShowPopoverWith(1, anchor_.get());
    // The same widget comes back, so closing a tip hides it without destroying it. The reset went
    // to the store alone, and the running tutorial still took notice of it.
    EXPECT_EQ(demo_->iPopover(), tip);
}

TEST_F(Tutorial, ATipAskedForWhileAnotherShowsComesFifteenSecondsLater) {
    demo_->ShowPopoverWith(1, anchor_.get());
    // Tip 4 is first retried at 15 s, finds tip 1 open and is put off to 30 s. Closing tip 1 at 15
    // s doesn't bring it forward: at 29.999 s nothing shows, and at 30 s it appears.
    demo_->ShowPopoverWith(4, anchor_.get());
    EXPECT_EQ(demo_->iPopover(), demo_->GetViewNumber(1));
    // Still open after 15 s: it waits another 15 s.
    clock_.advance(NDemo::kBusyRetryDelay);
    EXPECT_EQ(demo_->iPopover(), demo_->GetViewNumber(1));
    demo_->ClosePopover();
    clock_.advance(NDemo::kBusyRetryDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(demo_->iPopover(), nullptr);
    clock_.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(demo_->iPopover(), demo_->GetViewNumber(4));
    EXPECT_EQ(NDemo::DoneViews(*store_), (std::vector<int>{1, 4}));
}

TEST_F(Tutorial, NothingShowsWhileTheTutorialIsOffOrForAnUnknownTip) {
    store_->Set("showDemo", plat::Value(false));
    demo_->ShowPopoverWith(2, anchor_.get());
    EXPECT_EQ(demo_->iPopover(), nullptr);
    // A tip refused while the tutorial is off isn't recorded as shown, so it can still appear
    // later.
    EXPECT_TRUE(NDemo::DoneViews(*store_).empty());
    store_->Set("showDemo", plat::Value(true));
    for (int number : {0, 5, -1}) {
        EXPECT_EQ(demo_->GetViewNumber(number), nullptr) << number;
        demo_->ShowPopoverWith(number, anchor_.get());
        EXPECT_EQ(demo_->iPopover(), nullptr) << number;
    }
    // The list form takes exactly the number and the view.
    demo_->ShowPopoverWith(QVariantList{3});
    // The first two entries are valid here, so it is the extra third one that gets the list
    // refused.
    demo_->ShowPopoverWith(QVariantList{3, QVariant::fromValue<QWidget*>(anchor_.get()), 1});
    EXPECT_EQ(demo_->iPopover(), nullptr);
    // Tip 3 still shows after the two refused lists, so neither of them marked it as done.
    demo_->ShowPopoverWith(QVariantList{3, QVariant::fromValue<QWidget*>(anchor_.get())});
    EXPECT_EQ(demo_->iPopover(), demo_->GetViewNumber(3));
}

TEST_F(Tutorial, ATipForAPartAtTheScreensTopStandsBelowIt) {
    // With its top at y = 0 the anchor leaves no room above, which forces the other placement.
    anchor_->setGeometry(200, 0, 100, 30);
    Settle();
    demo_->ShowPopoverWith(2, anchor_.get());
    QWidget* tip = demo_->iPopover();
    ASSERT_NE(tip, nullptr);
    EXPECT_GE(tip->geometry().top(), anchor_->geometry().bottom());
    guitest::Screenshot(tip, QStringLiteral("tutorial-tip-below"));
}

}  // namespace

// The desktop owner's check: the decision over typed passwords, the user it
// asks for, and the system's verdict on a password that cannot be right.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "services/DesktopOwner.h"

namespace {

using Step = DesktopOwnerCheck::EStep;

TEST(DesktopOwner, TypedPasswordsDecideAsTheTableSays) {
    struct Case {
        std::vector<EPasswordCheck> results;
        std::vector<Step> steps;
    } cases[] = {
        {{EPasswordCheck::kAccepted}, {Step::kAuthorized}},
        {{EPasswordCheck::kRefused, EPasswordCheck::kAccepted}, {Step::kAskAgain, Step::kAuthorized}},
        {{EPasswordCheck::kRefused, EPasswordCheck::kRefused, EPasswordCheck::kRefused},
         {Step::kAskAgain, Step::kAskAgain, Step::kRefused}},
        // A system that cannot check refuses at once, with no second try.
        {{EPasswordCheck::kUnavailable}, {Step::kRefused}},
        // Once decided, nothing changes the decision.
        {{EPasswordCheck::kAccepted, EPasswordCheck::kAccepted}, {Step::kAuthorized, Step::kRefused}},
        {{EPasswordCheck::kRefused, EPasswordCheck::kRefused, EPasswordCheck::kRefused, EPasswordCheck::kAccepted},
         {Step::kAskAgain, Step::kAskAgain, Step::kRefused, Step::kRefused}},
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        DesktopOwnerCheck check("someone");
        ASSERT_TRUE(check.CanAsk());
        for (std::size_t i = 0; i < cases[c].results.size(); ++i)
            EXPECT_EQ(check.Checked(cases[c].results[i]), cases[c].steps[i]) << "case " << c << " step " << i;
        EXPECT_FALSE(check.CanAsk()) << "case " << c << " ends decided";
    }
}

TEST(DesktopOwner, WithoutAUserThereIsNothingToAskAndNothingIsAccepted) {
    DesktopOwnerCheck check("");
    EXPECT_FALSE(check.CanAsk());
    EXPECT_EQ(check.Checked(EPasswordCheck::kAccepted), Step::kRefused);
    EXPECT_EQ(CheckLoginPassword("", "anything"), EPasswordCheck::kRefused);
}

TEST(DesktopOwner, TheUserAskedForIsTheOneThisProcessRunsAs) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(LoggedInUserName(), entry->pw_name);
}

TEST(DesktopOwner, TheSystemAcceptsNoPasswordForAUserThatDoesNotExist) {
    // Checked by the system itself (PAM); no real password is involved.
    const EPasswordCheck verdict = CheckLoginPassword("ostrel-no-such-user-4711", "not the password");
    EXPECT_NE(verdict, EPasswordCheck::kAccepted);
}

}  // namespace

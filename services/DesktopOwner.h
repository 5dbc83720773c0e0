// The desktop owner's check that guards secrets shown in words (a stored
// password): the logged-in user types their own login password and the
// system's authentication (PAM) verifies it. No rights database exists
// here, so "authorised" means exactly "proved to be the logged-in user".
#pragma once

#include <functional>
#include <string>

enum class EPasswordCheck {
    kAccepted,
    kRefused,
    kUnavailable,  // the system cannot check passwords at all
};

using PasswordCheck = std::function<EPasswordCheck(const std::string& user, const std::string& password)>;

// The name of the user this process runs as; empty when it has none.
std::string LoggedInUserName();

// Verifies the password of `user` with PAM (authentication and account
// state). Blocking: PAM waits out its failure delay on a refusal, so callers
// on the main thread run it on a worker.
EPasswordCheck CheckLoginPassword(const std::string& user, const std::string& password);

// The PAM service asked: the one that checks the user's password at a
// console log-in, so the check is exactly the system's own.
inline constexpr const char* kDesktopOwnerPamService = "login";

// The decision over the user's attempts: a refused password may be typed
// again a few times; a system that cannot check refuses at once.
class DesktopOwnerCheck {
public:
    static constexpr int kAttempts = 3;
    enum class EStep { kAskAgain, kAuthorized, kRefused };

    explicit DesktopOwnerCheck(std::string user, int attempts = kAttempts);

    // Whether asking makes sense at all (a user to prove).
    bool CanAsk() const { return !fUser.empty() && fAttemptsLeft > 0; }
    const std::string& User() const { return fUser; }
    int AttemptsLeft() const { return fAttemptsLeft; }
    // The outcome of one typed password.
    EStep Checked(EPasswordCheck result);

private:
    std::string fUser;
    int fAttemptsLeft;
};

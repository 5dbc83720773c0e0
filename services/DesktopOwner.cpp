/*
 * Names the user running the process, has PAM verify a typed password and counts the attempts.
 * CheckLoginPassword passes the name and the password to Converse through PAM's data pointer.
 * DesktopOwnerCheck does not call PAM itself: it is handed the result and decides whether to ask
 * again. Built without OSTREL_HAVE_PAM, the check answers kUnavailable for any password.
 */
#include "services/DesktopOwner.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef OSTREL_HAVE_PAM
#include <security/pam_appl.h>
#endif

namespace {

constexpr std::size_t kPasswdBufferFallback = 16384;

#ifdef OSTREL_HAVE_PAM
// Answers PAM's prompts: the typed password for hidden prompts, the user
// name for visible ones; messages need no answer.
int Converse(int count, const struct pam_message** messages, struct pam_response** responses, void* data) {
    if (count <= 0 || !responses || !data) return PAM_CONV_ERR;
    const auto* credentials = static_cast<const std::pair<std::string, std::string>*>(data);
    // PAM frees the array and the answers with free, hence calloc and strdup. The zeroed entries
    // leave resp null for messages.
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!replies) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const char* answer = nullptr;
        switch (messages[i]->msg_style) {
            case PAM_PROMPT_ECHO_OFF: answer = credentials->second.c_str(); break;
            case PAM_PROMPT_ECHO_ON: answer = credentials->first.c_str(); break;
            default: break;
        }
        if (!answer) continue;
        replies[i].resp = strdup(answer);
        if (!replies[i].resp) {
            // Entries before i hold an answer or null, and free takes both.
            for (int j = 0; j < i; ++j) std::free(replies[j].resp);
            std::free(replies);
            return PAM_BUF_ERR;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}
#endif

}  // namespace

std::string LoggedInUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : kPasswdBufferFallback);
    passwd entry{};
    passwd* found = nullptr;
    // A user id without an entry gives 0 with `found` null, so both are checked.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::string();
    // pw_name points into `buffer`; the returned string is a copy that outlives it.
    return found->pw_name;
}

EPasswordCheck CheckLoginPassword(const std::string& user, const std::string& password) {
#ifdef OSTREL_HAVE_PAM
    if (user.empty()) return EPasswordCheck::kRefused;
    std::pair<std::string, std::string> credentials{user, password};
    const pam_conv conversation{Converse, &credentials};
    pam_handle_t* handle = nullptr;
    // Only a failed start counts as unavailable; any later PAM error is a refusal and so costs an
    // attempt.
    if (pam_start(kDesktopOwnerPamService, user.c_str(), &conversation, &handle) != PAM_SUCCESS)
        return EPasswordCheck::kUnavailable;
    int status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // An expired or locked account proves nothing either.
    if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    pam_end(handle, status);
    // The typed password leaves memory as soon as it is checked.
    std::fill(credentials.second.begin(), credentials.second.end(), '\0');
    return status == PAM_SUCCESS ? EPasswordCheck::kAccepted : EPasswordCheck::kRefused;
#else
    return EPasswordCheck::kUnavailable;
#endif
}

DesktopOwnerCheck::DesktopOwnerCheck(std::string user, int attempts)
    : fUser(std::move(user)), fAttemptsLeft(attempts) {}

DesktopOwnerCheck::EStep DesktopOwnerCheck::Checked(EPasswordCheck result) {
    // Once the attempts are at 0, after an acceptance too, even kAccepted is answered with
    // kRefused.
    if (!CanAsk()) return EStep::kRefused;
    switch (result) {
        case EPasswordCheck::kAccepted: fAttemptsLeft = 0; return EStep::kAuthorized;
        case EPasswordCheck::kUnavailable: fAttemptsLeft = 0; return EStep::kRefused;
        case EPasswordCheck::kRefused: break;
    }
    // With 3 attempts, the first two refusals leave 2 and 1 and ask again; the third leaves 0 and
    // refuses.
    --fAttemptsLeft;
    return fAttemptsLeft > 0 ? EStep::kAskAgain : EStep::kRefused;
}

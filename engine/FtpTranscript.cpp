// The transcript of the server dialogue and the texts of the error codes.
#include <string>

#include "core/MacFS.h"
#include "engine/FtpConnection.h"

// A length of 0 means the text is measured up to its terminating zero, so a buffer without one
// needs its real length.
void ZIziConnection::SendToTranscript(const char* text, ERTFFormat style, unsigned long length) {
    if (!text) return;
    // Lines set aside skip the trace level, the segment prefix and the splitting below: they are
    // kept whole with their style, even at kTraceNone.
    if (fTranscriptAside) {
        fTranscriptAside->emplace_back(std::string(text, length ? length : std::char_traits<char>::length(text)), style);
        return;
    }
    if (fLink.traceLevel == kTraceNone) return;
    if (fLink.segmentConnection && fLink.traceLevel != kTraceWithSegments) return;
    std::string body;
    if (fLink.segmentConnection) body = "<" + std::to_string(fLink.segmentNumber) + "> ";
    body.append(text, length ? length : std::char_traits<char>::length(text));
    // Each message is the style byte and at most kTranscriptPiece - 1 characters.
    const std::size_t pieceBody = kTranscriptPiece - 1;
    std::size_t offset = 0;
    // The body is tested after the send, so an empty text still gives one message, the style byte
    // alone. A body of pieceBody + 1 characters goes out as two messages, the second with one
    // character, and each repeats the style byte.
    do {
        std::string piece(1, static_cast<char>(style));
        piece.append(body, offset, pieceBody);
        // A transcript line that cannot be delivered is dropped; the dialogue goes on.
        (void)ForwardName(kMsgTranscript, piece.c_str());
        offset += pieceBody;
    } while (offset < body.size());
}

void ZIziConnection::FailOversizedListing(const CListingBudget& budget) {
    const std::string text = budget.ExceededText();
    SendToTranscript((text + "\r").c_str(), kRTFWarning);
    // ErrorName shows the reply's message for FtpReplyErr, so the budget's text takes the place of
    // the server's last reply.
    fReply = text.c_str();
    fError = FtpReplyErr;
}

// The more specific cases come first and return once they have filled the text; what none of them
// takes keeps the general text of its code.
void ZIziConnection::ErrorName(CString& text) {
    if (fError == FtpReplyErr) {
        CMacFS::RemoteFileNameToMac(fReply.Message(), text, fLink.remoteConverter.get(), false);
        // A refusal that came with no text (a bodiless HTTP answer) still says what went wrong.
        if (!text.IsEmpty()) return;
    }
    text.GetFromRes(ErrorKey(fError));
    if (fError == FtpTlsNotTrusted) {
        const plat::UString address = plat::UString::FromUTF8(fLink.address.str()).value_or(plat::UString());
        const plat::UString reason = plat::UString::FromUTF8(fLink.tlsRefusal).value_or(plat::UString());
        text.Insert2Params(address, reason);
        return;
    }
    // Without a reason, as ReportInactivity leaves one, the general text stands.
    if (fError == FtpClosedErr && !fLink.closeReason.empty()) {
        // Closed by the server's word or by silence: the alert says which.
        text.GetFromRes("FtpClosedErr2");
        // With its port: two servers on one host are told apart.
        std::string place = fLink.address.str();
        if (fLink.controlPort != 0) {
            // A colon in the address itself would run into the port's, so such an address is
            // bracketed: with port 21 it ends in "]:21".
            if (place.find(':') != std::string::npos) place = "[" + place + "]";
            place += ":" + std::to_string(fLink.controlPort);
        }
        text.Insert2Params(plat::UString::FromUTF8(place).value_or(plat::UString()),
                           plat::UString::FromUTF8(fLink.closeReason).value_or(plat::UString()));
        return;
    }
    // Both host key cases share FtpConnErr with a plain connect failure, so they are tested before
    // it; a recorded port would otherwise hide them.
    if (fError == FtpConnErr && fLink.hostKeyRefused) {
        text.GetFromRes("FtpHostKeyRefused");
        text.Insert1Param(plat::UString::FromUTF8(fLink.address.str()).value_or(plat::UString()));
        return;
    }
    if (fError == FtpConnErr && !fLink.hostKeyChangedIn.empty()) {
        text.GetFromRes("FtpHostKeyChanged");
        text.Insert2Params(plat::UString::FromUTF8(fLink.address.str()).value_or(plat::UString()),
                           plat::UString::FromUTF8(fLink.hostKeyChangedIn).value_or(plat::UString()));
        return;
    }
    // A port other than 0 marks a failure recorded by NoteConnectFailure. FtpSrvErr also needs a
    // reason, while FtpConnErr falls back to "no answer".
    const bool unreachable = fError == FtpConnErr && fLink.connectPort != 0;
    const bool unresolved = fError == FtpSrvErr && fLink.connectPort != 0 && !fLink.connectRefusal.empty();
    if (unreachable || unresolved) {
        // Which server and port failed, and the system's words for why.
        const std::string host = fLink.connectHost.empty() ? fLink.address.str() : fLink.connectHost;
        const std::string where = host + " port " + std::to_string(fLink.connectPort);
        text.GetFromRes(unreachable ? "FtpConnErr2" : "FtpSrvErr2");
        text.Insert2Params(plat::UString::FromUTF8(where).value_or(plat::UString()),
                           plat::UString::FromUTF8(fLink.connectRefusal.empty() ? "no answer" : fLink.connectRefusal)
                               .value_or(plat::UString()));
        return;
    }
    // Only a text that still holds a placeholder gets the address.
    if (fError >= 0 && fError < kErrorKeyCount && text.Find(plat::UString::Lit("%")) >= 0)
        text.Insert1Param(fLink.address.c_str());
}

void ZIziConnection::NoteConnectFailure(ZOvaError error, const std::string& host, unsigned short port,
                                        const std::string& reason) {
    fError = error;
    fLink.connectHost = host;
    fLink.connectPort = port;
    fLink.connectRefusal = reason;
}

void ZIziConnection::NoteHostKeyRefused() {
    fError = FtpConnErr;
    fLink.hostKeyRefused = true;
}

void ZIziConnection::NoteHostKeyChanged(const std::string& keptIn) {
    fError = FtpConnErr;
    // ErrorName takes an empty string as no change, so keptIn must not be empty.
    fLink.hostKeyChangedIn = keptIn;
}

// The notes outlive the error they explain: left in place, they would word a later FtpConnErr or
// FtpClosedErr with an old cause. fError and the TLS refusal are not touched.
void ZIziConnection::ClearConnectFailure() {
    fLink.hostKeyRefused = false;
    fLink.hostKeyChangedIn.clear();
    fLink.connectHost.clear();
    fLink.connectPort = 0;
    fLink.connectRefusal.clear();
    fLink.closeReason.clear();
}

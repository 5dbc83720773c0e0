/*
 * Turns the widget's event into a server record and a list of files, and builds the short reply.
 * ReadWidgetUpload checks the launcher's pid, the six texts and the file list before it fills the
 * record, so a refusal hands out nothing half made. WidgetReply stands apart and only wraps a
 * code.
 */
#include "app/WidgetEvent.h"

#include "app/EventRecord.h"

namespace {

std::string OrEmpty(const std::string& text) { return text == WidgetUpload::kNoValue ? std::string() : text; }

}  // namespace

std::optional<WidgetUpload> ReadWidgetUpload(const appevent::Event& event) {
    WidgetUpload upload;
    const appevent::Desc* pid = event.Param(FourCC("wPID"));
    if (!pid || !pid->AsLong()) return std::nullopt;
    upload.launcherPid = *pid->AsLong();
    std::string texts[6];
    const std::uint32_t keys[6] = {FourCC("prot"), FourCC("pasi"), FourCC("addr"),
                                   FourCC("user"), FourCC("pass"), FourCC("path")};
    for (int i = 0; i < 6; ++i) {
        auto text = event.TextParam(keys[i], WidgetUpload::kMaxTextBytes);
        if (!text) return std::nullopt;
        texts[i] = *text;
    }
    const appevent::Desc* list = event.Param(appevent::kDirectParameter);
    if (!list || !list->IsList()) return std::nullopt;

    CServerInfo& record = upload.record;
    // Exact match, case included: "SFTP" and "SSL" pick their protocols, and other text, "sftp"
    // too, means plain FTP.
    record.protocol = texts[0] == "SFTP" ? kProtocolSFTP : texts[0] == "SSL" ? kProtocolFTPS : kProtocolFTP;
    record.passive = texts[1] == "Y";
    record.name = CString(plat::UString::FromUTF8(texts[2]).value_or(plat::UString()));
    record.addr = texts[2].c_str();
    record.user = OrEmpty(texts[3]).c_str();
    record.pass = OrEmpty(texts[4]).c_str();
    record.remote = CString(plat::UString::FromUTF8(OrEmpty(texts[5])).value_or(plat::UString()));
    ApplyEventRecordDefaults(record);
    record.shortname = CString(plat::UString::Lit(WidgetUpload::kShortName));
    // An item that cannot be read as text is skipped without refusing the upload, so files may be
    // shorter than the list, or empty.
    for (const auto& item : list->items)
        if (auto path = item.AsText(WidgetUpload::kMaxTextBytes)) upload.files.push_back(*path);
    return upload;
}

appevent::Event WidgetReply(std::int16_t code) {
    appevent::Event reply;
    reply.params[FourCC("resu")] = appevent::Desc::Short(code);
    return reply;
}

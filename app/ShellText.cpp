/*
 * Looks texts up in one string table and converts them to Qt strings.
 */
#include "app/ShellText.h"

#include "platform/StringTable.h"
#include "platform/UString.h"

namespace {

constexpr std::string_view kTable = "Shell";

QString ToQString(const plat::UString& text) { return QString::fromStdString(text.ToUTF8()); }

}  // namespace

QString ShellText(std::string_view key) { return ToQString(plat::LocalizedString(key, kTable)); }

QString ShellText(std::string_view key, const QString& parameter) {
    const plat::UString templ = plat::LocalizedString(key, kTable);
    const auto value = plat::UString::FromUTF8(parameter.toStdString()).value_or(plat::UString());
    const auto filled = plat::Format(templ, {plat::FormatArg::Obj(value)});
    // If the filling fails, the template is shown as it is, placeholder included, so the user
    // still gets a text.
    return ToQString(filled.value_or(templ));
}

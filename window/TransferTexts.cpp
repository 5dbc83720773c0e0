/*
 * Both functions pass their values to NAppHelp and convert the UTF-8 result, adding no formatting
 * of their own.
 */
#include "window/TransferTexts.h"

#include "services/NAppHelp.h"

namespace window {

QString ConvertTimeLeft(std::uint16_t seconds) { return QString::fromStdString(NAppHelp::ConvertTimeLeft(seconds)); }

QString ConvertTransRate(std::uint32_t rate, const QString& linkingText) {
    return QString::fromStdString(NAppHelp::ConvertTransRate(rate, linkingText.toStdString()));
}

}  // namespace window

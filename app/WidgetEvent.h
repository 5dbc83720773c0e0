// 'wdgt'/'upld': the upload widget hands over a server and files to upload.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/AppEvent.h"
#include "core/ServerInfo.h"

struct WidgetUpload {
    static constexpr std::size_t kMaxTextBytes = 1000;
    // Marks the connection as a widget upload for the window.
    static constexpr const char* kShortName = "_WIDGET_UPLOAD_MODE_";
    static constexpr const char* kNoValue = "_kwel_noval_";

    std::int32_t launcherPid = 0;
    CServerInfo record;
    std::vector<std::string> files;
};

// Nothing when any parameter is missing or the file list cannot be read.
std::optional<WidgetUpload> ReadWidgetUpload(const appevent::Event& event);
// The widget's answer: 'resu' with the result code (0 refused).
appevent::Event WidgetReply(std::int16_t code);
